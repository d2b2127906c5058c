// Mail communication in the main window: the account list, the mail analyzer
// and the transmitter of the running program, and what the window shows of
// them.
//
// - Check and send: the window's check-and-send command (F5, the status bar
//   button), "C&heck for EMail", "&Send EMail" and the per-account submenus
//   of "Commun&icate" (shown with more than one account) queue transmitter
//   jobs; the check timer queues them for every account without "exclude
//   from automatic check". Manual commands raise ManualRunFlag.
// - Online and offline: "Use &Online mode" (menu and tool button) switches
//   the communication profile; the check timer follows the profile in use.
// - Progress: the communication progress window, the status bar's first
//   panel (its text and a bar) and the tray icon's turning arrows.
// - Errors: logged in the progress window, written to the status bar (when
//   "ShowInStatusBar" is on; the first error of a run stays until the next
//   run) and shown as a plain-text box when "ShowErrorDialog" is on or the run
//   was started by a command. The box is shown after the event that reported
//   the error returns, so the transmitter never waits for the user.
// - Passwords not saved are asked for with the account password prompt.
// - New mail from the analyzer reaches the tray icon; "MinimizeToTray".
// - "E&Mail accounts..." opens the accounts dialog.
//
// The configuration is the window's TCfg when one is given; otherwise the
// controller opens the data directory's settings file itself and saves the
// keys it changes (the online mode, "ShowProgress").
//
// Threads: GUI thread. The transmitter's events arrive there.
#pragma once

#include "comm/Account.h"
#include "comm/Transmitter.h"
#include "ui/QtGuiDispatcher.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;

namespace velmor {
class TCfg;
class TCfgCommunication;
class TEMailAnalyzer;
}  // namespace velmor

namespace velmor::ui {
class TMainWindow;
class TStoreSignals;
}  // namespace velmor::ui

namespace velmor::ui::comm {

class TCheckTimer;
class TCommProgressWindow;
class TTrayIcon;

class TCommController final : public QObject {
  Q_OBJECT
public:
  // A child of window; cfg: the window's configuration, or null to open the
  // data directory's own.
  TCommController(TMainWindow& window, TStoreSignals& store, TCfg* cfg = nullptr);
  ~TCommController() override;

  // The commands. Manual: every account without "exclude from manual check".
  void CheckAndSend(bool send, bool check);
  void RunAccount(const TAccountPtr& account, bool send, bool check);
  // What the check timer does at each expiry.
  void TimerExpired();
  void SetOnline(bool online);
  bool Online() const;
  void CancelCommunication();
  void ShowAccountsDialog();
  void ShowProgressWindow();
  // Raises the stop flag, cancels and waits (running the event loop) until the
  // transmitter and the analyzer are idle. Done before the window closes.
  void Shutdown();

  bool Idle() const;
  TAccountList& Accounts() { return *accounts_; }
  TTransmitter& Transmitter() { return *transmitter_; }
  TCommProgressWindow& ProgressWindow() { return *progress_; }
  TTrayIcon& Tray() { return *tray_; }
  TCheckTimer& Timer() { return *timer_; }
  TCfg& Cfg() { return *cfg_; }
  QString StatusText() const;
  // The account table of the GUI's data thread (account fields declared).
  TMTable& AccountTable();

  // Replaceable (tests answer them): the error box, the password prompt.
  std::function<void(const QString& text)> ShowErrorBox;
  std::function<std::optional<std::string>(const std::string& server, const std::string& user)> AskPassword;

signals:
  // After the accounts were reloaded (the dialog saved).
  void accountsChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildActions();
  void BuildAccountMenus();
  void ApplyProfile(const TCfgCommunication& profile, bool online);
  void SaveCfg();
  void Progress(const TEMailAccount* account, const TCommProgress& p);
  void Error(const TEMailAccount* account, const TCommError& e, const std::string& text);
  void SetStatus(const QString& text);
  void Queue(const std::vector<TAccountPtr>& accounts, bool send, bool check, bool manual);
  void ShowProgressIfWanted();
  const TCfgCommunication& Profile() const;

  TMainWindow& window_;
  TStoreSignals& store_;
  std::unique_ptr<TCfg> ownCfg_;
  TCfg* cfg_ = nullptr;
  TQtGuiDispatcher gui_;
  std::unique_ptr<TGuiAccountWriter> writer_;
  std::unique_ptr<TAccountList> accounts_;
  std::unique_ptr<TEMailAnalyzer> analyzer_;
  std::unique_ptr<TTransmitter> transmitter_;
  TCommProgressWindow* progress_ = nullptr;
  TTrayIcon* tray_ = nullptr;
  TCheckTimer* timer_ = nullptr;
  QLabel* statusText_ = nullptr;
  QProgressBar* statusBar_ = nullptr;
  bool errorLatched_ = false;
  bool shutDown_ = false;
  std::function<void()> stopBefore_;  // the data module's stop hook while the store is closed

  QMenu* menu_ = nullptr;
  QMenu *checkSendOn_ = nullptr, *checkOn_ = nullptr, *sendFrom_ = nullptr;
  QAction *checkOnly_ = nullptr, *sendOnly_ = nullptr, *showProgress_ = nullptr, *cancel_ = nullptr,
          *online_ = nullptr, *accountsAction_ = nullptr;
};

}  // namespace velmor::ui::comm
