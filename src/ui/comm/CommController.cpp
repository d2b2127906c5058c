/*
 * Connects mail communication to the main window. It builds the account list, the transmitter, the
 * analyzer, the check timer, the tray icon, the progress window, the status-bar widgets and the
 * "Communicate" menu. Menu commands, tray and window requests and timer expiries all end in Queue,
 * which hands one job per account to the transmitter. The transmitter's callbacks come back
 * through Progress and Error, which update the progress window, the status line, the tray and the
 * error boxes. The store's closing and reopening signals pause and resume communication, and
 * Shutdown, run at quit or destruction, cancels the running work and waits for it.
 */
#include "ui/comm/CommController.h"

#include "app/Cfg.h"
#include "comm/AccountOutbox.h"
#include "comm/CommErrors.h"
#include "filing/MailAnalyzer.h"
#include "mime/Addresses.h"
#include "platform/EVelmor.h"
#include "store/DBI.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/panels/WindowMenu.h"
#include "ui/StoreSignals.h"
#include "ui/comm/AccountPasswordDialog.h"
#include "ui/comm/AccountsDialog.h"
#include "ui/comm/CheckTimer.h"
#include "ui/comm/CommProgressWindow.h"
#include "ui/comm/TrayIcon.h"
#include "ui/start/StopSequence.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include <exception>

namespace velmor::ui::comm {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Handles pending events for at most 20 ms per call; Shutdown passes it to the waits so the window
// keeps repainting while the workers finish.
void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

// Notices are logged in the progress window but skip the status line and the error boxes in Error.
bool IsNotice(int kind) { return kind == kNoticePop3 || kind == kNoticeSmtp; }

}  // namespace

// The order of steps matters: cfg_ is settled first, BuildActions must run before the connect to
// showProgress_ and before any profile is applied, because ApplyProfile uses online_ and timer_;
// so the profile is applied last.
TCommController::TCommController(TMainWindow& window, TStoreSignals& store, TCfg* cfg)
    : QObject(&window), window_(window), store_(store), cfg_(cfg) {
  setObjectName(QStringLiteral("CommController"));
  // Without a configuration from the caller the controller owns one, kept in the main store's
  // directory; SaveCfg writes only this owned one.
  if (!cfg_) {
    ownCfg_ = std::make_unique<TCfg>(store_.Dbi().DTMain.Directory());
    cfg_ = ownCfg_.get();
  }
  // ShowErrorBox and AskPassword are replaceable members; these lambdas are only their defaults.
  ShowErrorBox = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, window_.windowTitle(), text, QMessageBox::Ok, &window_);
    box.setTextFormat(Qt::PlainText);  // server replies are outside text
    box.exec();
  };
  AskPassword = [this](const std::string& server, const std::string& user) {
    return AskAccountPassword(server, user, &window_);
  };

  // The account table is looked up at each write: it is made again whenever
  // the store is closed and reopened.
  writer_ = std::make_unique<TGuiAccountWriter>(gui_, [this]() -> TMTable& { return AccountTable(); });
  accounts_ = std::make_unique<TAccountList>(*writer_);
  accounts_->ReloadAccounts(AccountTable(), true);
  // Mail left waiting by a crash before its queue entry was stored goes back
  // on its account's queue.
  if (!store_.Dbi().DTMain.Db().ReadOnly()) RequeueUnsentMail(*accounts_, store_.Dbi().DTMain.Db());
  connect(&store_, &TStoreSignals::mailDeleted, this, [this](qint64 key) { accounts_->MarkRemovedMail(key); });
  // While the store is closed for exclusive work, communication stops: the
  // stop flag refuses new runs (queued jobs stay queued) and closing the
  // store waits until the transmitter and the analyzer are idle. Both run
  // again once the store is back.
  connect(&store_, &TStoreSignals::storeClosing, this, [this] {
    StopCommunication() = true;
    TDBI& dbi = store_.Dbi();
    // Keeps the store's current StopBackgroundWork hook; storeReopened moves it back, so the hook
    // installed next lasts only while the store is closed.
    stopBefore_ = dbi.StopBackgroundWork;
    InstallBackgroundStop(dbi, *transmitter_, [this] { return Idle(); }, &window_);
  });
  connect(&store_, &TStoreSignals::storeReopened, this, [this] {
    store_.Dbi().StopBackgroundWork = std::move(stopBefore_);
    stopBefore_ = nullptr;
    StopCommunication() = false;
  });

  progress_ = new TCommProgressWindow(&window_);
  window_.WindowMenu().Track(*progress_, TWindowMenu::TKind::Progress);
  tray_ = new TTrayIcon(window_, cfg_->DeskTop, this);
  tray_->OnCheckAndSend = [this] { CheckAndSend(true, true); };
  tray_->AddStopSource(window_.FolderView());
  tray_->AddStopSource(*window_.FolderView().viewport());
  tray_->AddStopSource(window_.MailView());
  tray_->AddStopSource(*window_.MailView().viewport());
  timer_ = new TCheckTimer(this);
  connect(timer_, &TCheckTimer::expired, this, &TCommController::TimerExpired);

  // Each readSettings call reads the settings again from cfg_, and announceEveryMail is true only
  // while the window is inactive and the tray icon is hidden.
  TEMailAnalyzer::THooks hooks;
  hooks.readSettings = [this] { return AnalyzerSettingsFrom(cfg_->GUI, cfg_->EMailGUI); };
  hooks.notifyNewMail = [this] { tray_->NotifyNewMail(); };
  hooks.announceEveryMail = [this] { return !window_.isActiveWindow() && !tray_->Visible(); };
  hooks.onCycleEnded = [this](const TMCycleEnd& end) {
    // Failed filing cycles go through Error like transmitter failures, so they reach the status
    // line and the error box.
    if (end.Failed()) Error(nullptr, TCommError{kErrUnknown, 0, end.ErrorText, {}}, end.ErrorText);
  };
  analyzer_ = std::make_unique<TEMailAnalyzer>(store_.Dbi(), gui_, std::move(hooks));
  // The wake callback reaches analyzer_ through this, which is why the analyzer is built before
  // the transmitter.
  transmitter_ = std::make_unique<TTransmitter>(gui_, store_.Dbi(), [this] { analyzer_->Wake(); });
  transmitter_->OnProgress = [this](const TEMailAccount* a, const TCommProgress& p) { Progress(a, p); };
  transmitter_->OnError = [this](const TEMailAccount* a, const TCommError& e, const std::string& text) {
    Error(a, e, text);
  };
  // The call goes through the AskPassword member each time, so replacing that member also changes
  // what the transmitter asks with.
  transmitter_->OnAskPassword = [this](const std::string& server, const std::string& user) {
    return AskPassword(server, user);
  };

  statusText_ = new QLabel(&window_);
  statusText_->setObjectName(QStringLiteral("CommStatus"));
  statusText_->setTextFormat(Qt::PlainText);
  statusBar_ = new QProgressBar(&window_);
  statusBar_->setObjectName(QStringLiteral("CommStatusBar"));
  statusBar_->setMaximumWidth(120);
  // The bar is as tall as one line of status text and stays hidden until a run starts.
  statusBar_->setMaximumHeight(statusText_->sizeHint().height());
  statusBar_->setTextVisible(false);
  statusBar_->hide();
  window_.statusBar()->addWidget(statusText_, 1);
  window_.statusBar()->addWidget(statusBar_);
  // Both widgets are filtered so that a double-click on either one opens the progress window (see
  // eventFilter).
  window_.statusBar()->installEventFilter(this);
  statusText_->installEventFilter(this);

  BuildActions();
  connect(progress_, &TCommProgressWindow::cancelRequested, this, [this] { transmitter_->Cancel(); });
  // Ticking "show progress" in the window is stored in the current profile and saved at once.
  connect(progress_, &TCommProgressWindow::showProgressToggled, this, [this](bool on) {
    cfg_->CurrentCommProfile().ShowProgress = on;
    SaveCfg();
  });
  // Keeps the menu's check mark in step with the window's visibility, whichever way it was shown
  // or hidden.
  connect(progress_, &TCommProgressWindow::visibilityChanged, showProgress_, &QAction::setChecked);
  connect(&window_, &TMainWindow::checkAndSendRequested, this, [this] { CheckAndSend(true, true); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, &TCommController::Shutdown);

  // An owned configuration applies the profile while it loads; a borrowed one is already loaded
  // and only needs the profile applied.
  cfg_->OnApplyProfile = [this](const TCfgCommunication& profile, bool online) { ApplyProfile(profile, online); };
  if (ownCfg_)
    cfg_->Load();  // applies the profile
  else
    cfg_->ApplyProfile();
}

// Shutdown does nothing if it has already run at quit. The hook is cleared because a borrowed
// configuration can outlive the controller. The transmitter goes first, since its wake callback
// uses analyzer_.
TCommController::~TCommController() {
  Shutdown();
  if (cfg_) cfg_->OnApplyProfile = nullptr;
  transmitter_.reset();
  analyzer_.reset();
}

// Throws while the store is closed. The fields are declared each time because the table may be a
// new one after the store reopens.
TMTable& TCommController::AccountTable() {
  if (!store_.Dbi().Main.tblEMailAccounts) throw EStoreError("The store is not open", "AccountTable");
  TMTable& t = *store_.Dbi().Main.tblEMailAccounts;
  DeclareAccountCommFields(t);
  return t;
}

void TCommController::BuildActions() {
  // triggered passes its checked flag, so the slots that take a bool (progress, online) get the
  // new state.
  auto make = [this](const char* name, const QString& text, auto slot) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  checkOnly_ = make("CheckOnly", tr("C&heck for EMail"), [this] { CheckAndSend(false, true); });
  checkOnly_->setIcon(ThemeIcon({"mail-receive", "mail-get"}, QStyle::SP_ArrowDown));
  sendOnly_ = make("SendOnly", tr("&Send EMail"), [this] { CheckAndSend(true, false); });
  sendOnly_->setIcon(ThemeIcon({"mail-send"}, QStyle::SP_ArrowUp));
  showProgress_ = make("ShowCommProgress", tr("Show C&ommunication progress"), [this](bool on) {
    if (on)
      ShowProgressWindow();
    else
      progress_->hide();
  });
  showProgress_->setCheckable(true);
  cancel_ = make("CancelComm", tr("C&ancel current communications"), [this] { CancelCommunication(); });
  cancel_->setIcon(ThemeIcon({"process-stop"}, QStyle::SP_BrowserStop));
  cancel_->setEnabled(false);
  online_ = make("OnlineMode", tr("Use &Online mode"), [this](bool on) { SetOnline(on); });
  online_->setCheckable(true);
  online_->setIconText(tr("Online"));
  online_->setIconVisibleInMenu(false);  // the menu shows the check mark
  accountsAction_ = make("EMailAccounts", tr("E&Mail accounts..."), [this] { ShowAccountsDialog(); });
  accountsAction_->setIcon(ThemeIcon({"preferences-system", "configure"}, QStyle::SP_FileDialogDetailedView));

  // Into the window's "Commun&icate" menu (made here when the window has none).
  const QString title = tr("Commun&icate");
  // Matches the menu title exactly, ampersand included; if several menus match, the last one is
  // used.
  for (QAction* a : window_.menuBar()->actions())
    if (a->menu() && a->text() == title) menu_ = a->menu();
  if (!menu_) menu_ = window_.menuBar()->addMenu(title);
  menu_->addAction(checkOnly_);
  menu_->addAction(sendOnly_);
  checkSendOn_ = menu_->addMenu(tr("Check for && send EMail on account"));
  checkOn_ = menu_->addMenu(tr("Check for EMail on account"));
  sendFrom_ = menu_->addMenu(tr("Send EMail from account"));
  menu_->addSeparator();
  menu_->addAction(showProgress_);
  menu_->addAction(cancel_);
  menu_->addAction(online_);
  menu_->addSeparator();
  menu_->addAction(accountsAction_);
  // Built now and again each time the menu is about to show, so the submenus follow edits made to
  // the account list.
  BuildAccountMenus();
  connect(menu_, &QMenu::aboutToShow, this, &TCommController::BuildAccountMenus);

  if (auto* bar = window_.findChild<QToolBar*>(QStringLiteral("MailToolBar"))) {
    bar->addSeparator();
    bar->addAction(online_);
  }
}

void TCommController::BuildAccountMenus() {
  const std::vector<TAccountPtr> accounts = accounts_->Accounts();
  struct TSub {
    QMenu* menu;
    bool send, check;
  };
  // Each submenu gets one entry per account. With a single account all three are hidden, and the
  // plain check and send actions cover it.
  for (const TSub& sub : {TSub{checkSendOn_, true, true}, TSub{checkOn_, false, true}, TSub{sendFrom_, true, false}}) {
    sub.menu->clear();
    for (const TAccountPtr& a : accounts) {
      // The entry text is taken when the menu is built and is refreshed at the next aboutToShow.
      const TAccountSettings s = a->Settings();
      // Plain text: "&" in a name is no shortcut.
      QString text = Q(FormatAddress(s.RealName, s.EMailAccount)).replace(QLatin1Char('&'), QStringLiteral("&&"));
      // A weak pointer, so an entry whose account has since been removed does nothing.
      std::weak_ptr<TEMailAccount> weak = a;
      sub.menu->addAction(text, this, [this, weak, sub] {
        if (TAccountPtr account = weak.lock()) RunAccount(account, sub.send, sub.check);
      });
    }
    sub.menu->menuAction()->setVisible(accounts.size() > 1);
  }
}

const TCfgCommunication& TCommController::Profile() const { return cfg_->CurrentCommProfile(); }

bool TCommController::Online() const { return !cfg_->IsOffline(); }

void TCommController::ApplyProfile(const TCfgCommunication& profile, bool online) {
  // setChecked emits toggled, not triggered, so this does not loop back into SetOnline.
  online_->setChecked(online);
  const QString hint = online ? tr("Online mode in use") : tr("Offline mode in use");
  online_->setToolTip(hint);
  online_->setIcon(online ? ThemeIcon({"network-transmit-receive", "network-wired"}, QStyle::SP_DriveNetIcon)
                          : ThemeIcon({"network-offline", "network-wired-disconnected"}, QStyle::SP_DriveNetIcon));
  online_->setStatusTip(hint);
  timer_->Apply(profile);
}

void TCommController::SetOnline(bool online) {
  // SetCommMode reaches ApplyProfile through OnApplyProfile, which updates the action and the
  // timer before the settings are saved.
  cfg_->SetCommMode(!online);  // applies the profile
  SaveCfg();
}

void TCommController::SaveCfg() {
  if (!ownCfg_) return;  // the window's configuration is written when it closes
  try {
    cfg_->Save();
  } catch (const std::exception& e) {
    SetStatus(Q(commtext::kStatusErrorPrefix) + tr("the settings could not be saved: %1").arg(Q(e.what())));
  }
}

// After Shutdown nothing more is queued. A manual run raises ManualRunFlag, which makes Error show
// error boxes even when the profile turns them off.
void TCommController::Queue(const std::vector<TAccountPtr>& accounts, bool send, bool check, bool manual) {
  if (shutDown_) return;
  if (manual) ManualRunFlag() = true;
  for (const TAccountPtr& a : accounts) transmitter_->AddJob(a, send, check);
  ShowProgressIfWanted();
}

// Accounts marked NoManualComm are left out here, but RunAccount from an account submenu queues
// its account regardless.
void TCommController::CheckAndSend(bool send, bool check) {
  std::vector<TAccountPtr> chosen;
  for (const TAccountPtr& a : accounts_->Accounts())
    if (!a->Settings().NoManualComm) chosen.push_back(a);
  Queue(chosen, send, check, true);
}

void TCommController::RunAccount(const TAccountPtr& account, bool send, bool check) {
  Queue({account}, send, check, true);
}

// Automatic runs skip accounts marked NoAutoComm, always both send and check, and do not raise
// ManualRunFlag.
void TCommController::TimerExpired() {
  std::vector<TAccountPtr> chosen;
  for (const TAccountPtr& a : accounts_->Accounts())
    if (!a->Settings().NoAutoComm) chosen.push_back(a);
  Queue(chosen, true, true, false);
}

void TCommController::ShowProgressIfWanted() {
  if (Profile().ShowProgress) ShowProgressWindow();
}

void TCommController::ShowProgressWindow() {
  progress_->SetShowProgress(Profile().ShowProgress);
  progress_->show();
  progress_->raise();
}

void TCommController::CancelCommunication() { transmitter_->Cancel(); }

void TCommController::ShowAccountsDialog() {
  TAccountsDialog dialog(AccountTable(), *accounts_, &window_);
  // The dialog's Save has already reloaded the account list; only the menus and the listeners
  // still need to hear of the change.
  if (dialog.exec() != QDialog::Accepted) return;
  BuildAccountMenus();
  emit accountsChanged();
}

// True only when the transmitter has no work and the analyzer is suspended; Shutdown and the
// background stop wait for this.
bool TCommController::Idle() const { return transmitter_->IsIdle() && analyzer_->IsSuspended(); }

QString TCommController::StatusText() const { return statusText_->text(); }

void TCommController::SetStatus(const QString& text) { statusText_->setText(text); }

void TCommController::Progress(const TEMailAccount* account, const TCommProgress& p) {
  std::string host;
  if (account) {
    const TAccountSettings s = account->Settings();
    // Kinds from pkSmtpStarted through pkSmtpQuitting name the SMTP server; every other kind names
    // the POP3 server.
    host = p.Kind >= pkSmtpStarted && p.Kind <= pkSmtpQuitting ? s.SMTPServer : s.POP3Server;
  }
  progress_->Progress(p, host);
  const TProgressTexts t = ProgressTexts(p, host, {});
  // Each new run clears the latch before the status line is updated, so an error text from the
  // last run can be replaced again.
  if (p.Kind == pkRunStarted) errorLatched_ = false;
  if (Profile().ShowInStatusBar && !errorLatched_) {
    if (t.ClearStatus) SetStatus({});
    if (!t.Status.empty()) SetStatus(Q(t.Status));
  }
  switch (p.Kind) {
    case pkRunStarted:
      cancel_->setEnabled(true);
      tray_->SetCommunicating(true);
      statusBar_->setValue(0);
      statusBar_->show();
      break;
    case pkPop3Receiving:
    case pkSmtpSending: {
      const TBarRange r = ScaleBar(p.TotalDone, p.TotalExpected);
      // A maximum of at least 1, because a QProgressBar whose maximum is 0 shows a busy indicator
      // instead of a value.
      statusBar_->setMaximum(r.maximum > 0 ? r.maximum : 1);
      statusBar_->setValue(r.value);
      break;
    }
    case pkRunEnded:
      cancel_->setEnabled(false);
      tray_->SetCommunicating(false);
      statusBar_->hide();
      break;
    default: break;
  }
}

void TCommController::Error(const TEMailAccount*, const TCommError& e, const std::string& text) {
  progress_->LogError(text);
  if (IsNotice(e.Kind)) return;  // a report, not a failure of the session
  // Only the first error of a run is written to the status line; the latch keeps later progress
  // texts and errors from replacing it until the next pkRunStarted.
  if (Profile().ShowInStatusBar && !errorLatched_) {
    SetStatus(Q(commtext::kStatusErrorPrefix + text));
    errorLatched_ = true;
  }
  if (Profile().ShowErrorDialog || ManualRunFlag()) {
    // Shown once this event has returned: the worker does not wait for the box.
    const QString box = Q(FormatCommText(commtext::kErrorBox, {text}));
    // Queued so the box opens only after this call has returned.
    QMetaObject::invokeMethod(this, [this, box] { ShowErrorBox(box); }, Qt::QueuedConnection);
  }
}

// Runs once. Setting shutDown_ also makes Queue refuse new jobs. When work is still running the
// stop flag is raised, the run is cancelled and both workers are waited for, and then the flag is
// lowered again.
void TCommController::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  timer_->Stop();
  if (Idle()) return;
  StopCommunication() = true;
  transmitter_->Cancel();
  transmitter_->Wait(Pump);
  analyzer_->Wait(Pump);  // what was downloaded is filed before the store closes
  StopCommunication() = false;
}

bool TCommController::eventFilter(QObject* watched, QEvent* event) {
  // The event is not consumed, so the watched widgets still handle the double-click.
  if (event->type() == QEvent::MouseButtonDblClick) ShowProgressWindow();
  return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui::comm
