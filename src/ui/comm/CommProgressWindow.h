// The communication progress window ("Communication progress"): the server
// being worked with, the current action and message, a bar for the session
// and one for the current message, the log of the run, "&Cancel
// communications" and the box that says whether the window shows itself when
// mail is checked and sent. It shows what the transmitter's progress events
// say (ProgressTexts of comm/TransmitterEvents.h); it holds no state of the
// run itself.
//
// Threads: GUI thread.
#pragma once

#include "comm/TransmitterEvents.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace velmor::ui::comm {

// A 64-bit position and maximum brought into a progress bar's int range
// (both divided by the same factor, so the bar shows the same fraction).
struct TBarRange {
  int maximum = 0, value = 0;
};
TBarRange ScaleBar(int64_t done, int64_t total);

class TCommProgressWindow final : public QDialog {
  Q_OBJECT
public:
  explicit TCommProgressWindow(QWidget* parent = nullptr);

  // Shows what a progress event says. host: the server of the account the
  // event is about (POP3 for kinds 1 to 4, SMTP for 5 to 7).
  void Progress(const TCommProgress& progress, const std::string& host);
  // Logs an error text ("  ! : " and the text).
  void LogError(const std::string& text);
  // The state of "&Show this window when checking && sending EMail".
  void SetShowProgress(bool on);
  bool ShowProgress() const;

  // What the window shows (for tests and the window's owner).
  QString HostText() const;
  QString ActionText() const;
  QString MessageText() const;
  QStringList LogLines() const;
  bool CancelEnabled() const;
  const QProgressBar& TotalBar() const { return *prgsTotal_; }
  const QProgressBar& MessageBar() const { return *prgsMsg_; }
  // Runs "&Cancel communications" as a click does.
  void RequestCancel();

signals:
  void cancelRequested();
  void showProgressToggled(bool on);
  void visibilityChanged(bool visible);

protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

private:
  void Log(const QString& line);
  void ResetIdle();

  QLabel *lblHostName_ = nullptr, *lblCurrentAction_ = nullptr, *lblCurrentMsg_ = nullptr;
  QProgressBar *prgsTotal_ = nullptr, *prgsMsg_ = nullptr;
  QListWidget* lstLog_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QCheckBox* showBox_ = nullptr;
};

}  // namespace velmor::ui::comm
