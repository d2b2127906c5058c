// The mail properties window "EMail properties": a mail's subject and
// addresses, whether it was received, its two dates and its stored header,
// read-only. Everything from the mail is shown as plain text.
//
// Threads: GUI thread only.
#pragma once

#include "message/FolderProperties.h"

#include <QDialog>
#include <QFont>

#include <cstdint>
#include <optional>

class QLabel;
class QTextEdit;

namespace velmor {
class TCfg;
class TStoreDb;
}  // namespace velmor

namespace velmor::ui {

class TfrmEMailProps final : public QDialog {
  Q_OBJECT
public:
  // Reads the mail; Loaded() is false when there is none. The header is
  // shown in headerFont.
  TfrmEMailProps(TStoreDb& db, int64_t mail, const QFont& headerFont, QWidget* parent = nullptr);

  bool Loaded() const { return loaded_.has_value(); }

  QLabel* lblSubject = nullptr;
  QLabel* lblFrom = nullptr;
  QLabel* lblTo = nullptr;
  QLabel* lblCC = nullptr;
  QLabel* lblBCC = nullptr;
  QLabel* lblReceived = nullptr;
  QLabel* lblDate1Caption = nullptr;
  QLabel* lblDate1 = nullptr;
  QLabel* lblDate2Caption = nullptr;
  QLabel* lblDate2 = nullptr;
  QTextEdit* EdHeader = nullptr;

  // The header font of the settings ("DefFontType", "DefFontSize" of
  // "EmailGUI"); the application's font without settings.
  static QFont HeaderFont(const TCfg* cfg);
  // Opens the window for the mail; nothing happens when it cannot be found.
  static void ShowMailProperties(TStoreDb& db, int64_t mail, const TCfg* cfg, QWidget* parent);

private:
  std::optional<TMailProps> loaded_;
};

}  // namespace velmor::ui
