/*
 * Runs the program from the command line to the event loop and back. Options are taken and early
 * commands run first. The hand-off receiver and the password asker are installed next, and then a
 * user and data directory are chosen. EnsureStore runs the first-run wizard when there is no
 * store, and TProgram opens the store, shows the main window and later stops it. The splash covers
 * the steps in between and is dropped once the main window is shown.
 */
#include "ui/start/StartSequence.h"
#include "ui/tips/TipsWindow.h"

#include "app/Cfg.h"
#include "app/CommandLine.h"
#include "app/Desktop.h"
#include "app/Instance.h"
#include "app/Locations.h"
#include "app/Startup.h"
#include "app/Welcome.h"
#include "message/MessageStore.h"
#include "mime/ITMsg.h"
#include "mime/LineText.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/XdgLocations.h"
#include "store/DataCenter.h"
#include "store/StoreDb.h"
#include "store/StoreFolders.h"
#include "store/StoreSchema.h"
#include "ui/MainWindow.h"
#include "ui/PasswordDialog.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/StoreSignals.h"
#include "ui/import/ImportMenus.h"
#include "ui/maintenance/FrmAnalyze.h"
#include "ui/start/ErrorDialog.h"
#include "ui/start/FirstRunWizard.h"
#include "ui/start/HandOffQueue.h"
#include "ui/start/MainWindowHandOff.h"
#include "ui/start/Splash.h"
#include "ui/start/StopSequence.h"
#include "ui/start/UserSelectDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace velmor::ui {

namespace {

// The splash stays this long before the first-run wizard replaces it.
constexpr int kSplashBeforeWizardMs = 3600;

// Also written to stderr, so the text reaches a terminal as well as the dialog.
void ShowStartError(const std::string& text) {
  std::fprintf(stderr, "velmor: %s\n", text.c_str());
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmor"), QString::fromStdString(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowNotice(const std::string& text, QWidget* parent = nullptr) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Velmor"), QString::fromStdString(text), QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// The uninstaller's question.
bool ConfirmRemoveData() {
  QMessageBox box(QMessageBox::Question, QObject::tr("Should the data be removed ?"),
                  QObject::tr("Do you want your (and your user's) data to be removed ? This will fully remove Velmor "
                              "from your PC. However, if you select yes, all EMail and other data within Velmor will "
                              "be lost."));
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QObject::tr("Select No if you want to keep all EMail.\nSelect Yes if you want to remove "
                                     "Velmor completely."));
  QPushButton* no = box.addButton(QObject::tr("No, do not remove the data"), QMessageBox::RejectRole);
  QPushButton* yes = box.addButton(QObject::tr("Yes, also remove the data"), QMessageBox::AcceptRole);
  box.setDefaultButton(no);
  box.exec();
  // Any other end of the dialog, closing it included, counts as No.
  return box.clickedButton() == yes;
}

// The question at start when Velmor is not the default client; the check
// box is kept as "DontVerifyDefClient".
void VerifyDefaultClient(TDesktopIntegration& desktop, TCfg& cfg, QWidget* parent) {
  // Nothing is asked when the user ticked the box before or Velmor already is the default client.
  if (cfg.GUI.DontVerifyDefClient || desktop.IsDefaultClient()) return;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Velmor"),
                  QObject::tr("Velmor is currently not registered as your default EMail client. Do you want Velmor "
                              "to be your default EMail client ?"),
                  QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes = box.addButton(QObject::tr("&Yes"), QMessageBox::YesRole);
  box.addButton(QObject::tr("&No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  auto* dontAsk = new QCheckBox(QObject::tr("Do not verify this on startup"), &box);
  box.setCheckBox(dontAsk);
  box.exec();
  // The check box is kept whichever button was pressed.
  cfg.GUI.DontVerifyDefClient = dontAsk->isChecked();
  if (box.clickedButton() != yes) return;
  // A failed registration is only reported; the start goes on.
  if (TAppResult r = desktop.MakeDefaultClient(); !r) ShowNotice(r.error, parent);
}

}  // namespace

std::optional<TNewUserResult> EnsureStore(const std::string& dataDir, const TWizardRunner& runWizard,
                                          TStorePasswordSource& keys) {
  TNewUserResult result;
  // An existing store returns a default result without running the wizard.
  if (FileExists(StoreFilePath(IncludeTrailingSlash(dataDir)))) return result;
  std::optional<TNewUserAnswers> answers = runWizard();
  // nullopt tells the caller the wizard was cancelled, as distinct from a store that already
  // existed.
  if (!answers) return std::nullopt;
  CreateNewUserStore(dataDir, *answers);
  // The store opens with the password just chosen, without asking for it.
  if (!answers->storePassword.empty()) keys.Reset(answers->storePassword, 1);
  result.created = true;
  result.personalName = answers->account.RealName;
  result.startImport = answers->startImport;
  if (answers->makeDefaultClient) {
    TDesktopIntegration desktop;
    // If Velmor is already the default, nothing changes; a failure becomes a notice the caller
    // shows.
    if (!desktop.IsDefaultClient())
      if (TAppResult r = desktop.MakeDefaultClient(); !r) result.notice = r.error;
  }
  return result;
}

int64_t StoreWelcomeMail(TDBI& dbi, const std::string& personalName) {
  const TWelcomeMail welcome = BuildWelcomeMail(personalName);
  TITMsg msg;
  msg.Headers = SplitLines(welcome.header);
  msg.Body = SplitLines(welcome.text);
  msg.Subject = welcome.subject;
  msg.Date = Now();
  msg.Format = welcome.format;
  // The welcome mail goes into In as unread and received, without attachments; the message store
  // gets no account addresses.
  TMailToStore how;
  how.folder = kInFolderKey;
  how.unread = true;
  how.received = true;
  how.attachments = false;
  TMessageStore store(dbi.TblEMail, *dbi.Main.tblAttachments, {});
  return store.StoreMessage(msg, how);
}

// ---------------------------------------------------------------- TProgram

TProgram::TProgram(const std::string& dataDir, TQtGuiDispatcher& gui, IStoreKeyProvider& keys)
    : dataDir_(IncludeTrailingSlash(dataDir)), gui_(gui), keys_(keys) {}

TProgram::~TProgram() {
  try {
    // Stop can throw from the stop sequence; a destructor must not, so the error is printed
    // instead.
    Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmor: %s\n", e.what());
  }
}

TDBI::TOpenResult TProgram::Open() {
  center_ = std::make_unique<TMDataCenter>(gui_);
  cfg_ = std::make_unique<TCfg>(dataDir_);
  cfg_->Load();
  dbi_ = std::make_unique<TDBI>(*center_, gui_, keys_, cfg_->RR);
  TDBI::TOpenResult r = dbi_->Open(dataDir_);
  // System records are created on every open of a writable store, not only a new one.
  if (r == TDBI::TOpenResult::Opened && !dbi_->DTMain.Db().ReadOnly()) CreateSystemRecords(dbi_->DTMain.Db());
  return r;
}

TMainWindow& TProgram::ShowMainWindow(const TFirstShow& show, THandOffQueue* queue) {
  // Signals, window and hand-off are made in this order, because each takes references to what was
  // made before it.
  storeSignals_ = std::make_unique<TStoreSignals>(*dbi_);
  window_ = std::make_unique<TMainWindow>(*storeSignals_, nullptr, cfg_.get());
  window_->setWindowTitle(QString::fromStdString(cfg_->Caption()));
  handOff_ = std::make_unique<TMainWindowHandOff>(*window_, *dbi_);
  if (show.desktopIntegration) {
    TDesktopIntegration desktop;
    if (TAppResult r = desktop.RegisterClient(); !r) std::fprintf(stderr, "velmor: %s\n", r.error.c_str());
    // A new user answered the default-client question in the wizard, so it is not asked again.
    if (!show.newUser) VerifyDefaultClient(desktop, *cfg_, window_.get());
  }
  if (show.newUser) StoreWelcomeMail(*dbi_, show.personalName);
  window_->SelectFolder(kInFolderKey);
  window_->show();
  // Called once the window is visible; RunProgram uses it to drop the splash.
  if (show.shown) show.shown();
  // A request that fails is shown; the program goes on.
  try {
    if (show.startImport)
      if (auto* menus = window_->findChild<TImportExportMenus*>()) menus->ImportWizard();
    // The target is set only after the window is shown. Requests that waited during start-up then
    // reach a visible window, ahead of this start's own command-line request.
    if (queue) {
      queue_ = queue;
      queue->SetTarget(handOff_.get());
    }
    // At most one command-line action runs, in this order of precedence; the tip of the day
    // appears only when none was given.
    if (!show.mailtoText.empty())
      handOff_->OpenMailto(show.mailtoText);
    else if (!show.importFile.empty())
      handOff_->OpenHandedFile(show.importFile);
    else if (show.checkAndSend)
      handOff_->CheckAndSend();
    else if (show.tipOfTheDay)
      ShowTipAtStartup({cfg_.get(), dataDir_, TipsFilePath(), window_.get(), {}});
  } catch (const std::exception& e) {
    ShowErrorDialog(e, window_.get());
  }
  return *window_;
}

void TProgram::Stop() {
  // Stop runs once; the destructor's call after RunProgram's returns here.
  if (stopped_) return;
  stopped_ = true;
  // Requests wait in the queue again before the hand-off and window they would reach are
  // destroyed.
  if (queue_) queue_->SetTarget(nullptr);
  handOff_.reset();
  window_.reset();
  storeSignals_.reset();
  // With the store closed, the stop sequence gets no settings.
  if (dbi_) RunStopSequence(dbi_->IsOpen() ? cfg_.get() : nullptr, *dbi_);
}

// ---------------------------------------------------------------- the program

TProgramOptions TakeProgramOptions(std::vector<std::string>& args) {
  TProgramOptions o;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Arguments after the first are scanned. --data-dir takes the next argument or the text after
    // '='. Everything else, the program name included, stays in args for ParseCommandLine. "velmor
    // --data-dir /tmp/d mailto:x" leaves velmor and mailto:x, while a trailing --data-dir with no
    // value stays in args.
    if (i > 0 && a == "--data-dir" && i + 1 < args.size())
      o.dataDir = args[++i];
    else if (i > 0 && a.rfind("--data-dir=", 0) == 0)
      o.dataDir = a.substr(11);
    else if (i > 0 && (a == "--help" || a == "-h"))
      o.help = true;
    else
      rest.push_back(a);
  }
  args = std::move(rest);
  return o;
}

int RunProgram(TVelmorApplication& app, std::vector<std::string> args) {
  const TProgramOptions options = TakeProgramOptions(args);
  if (options.help) {
    std::printf(
        "Usage: velmor [--data-dir DIR] [-User=NAME] [mailto:LINK | FILE]\n"
        "       velmor -Reinstall | -ShowIcons | -HideIcons\n"
        "A second start hands the mailto link or the file to the running Velmor.\n");
    return 0;
  }
  const TCommandLine cl = ParseCommandLine(args);
  TEarlyStartOptions early;
  early.confirmRemoveData = ConfirmRemoveData;
  TEarlyStart start = RunEarlyStart(cl, early);
  // exitNow ends the start after an early command or failure, showing its error text if there is
  // one.
  if (start.exitNow) {
    if (!start.error.empty()) ShowStartError(start.error);
    return start.exitCode;
  }

  // Before any window: a second start must find its request taken even while
  // a dialog of this start-up is showing.
  TQtGuiDispatcher gui;
  THandOffQueue queue;
  std::unique_ptr<THandOffReceiver> receiver;
  // Without a receiver the program still runs; only later starts cannot hand over.
  try {
    receiver = std::make_unique<THandOffReceiver>(VelmorRuntimeDir(), queue, gui);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmor: later starts cannot hand over their requests: %s\n", e.what());
  }
  std::unique_ptr<TSplash> splash;
  // A queued request raises the modal dialog that is showing, or else the splash, so the user sees
  // this start-up still running.
  queue.OnQueued = [&splash] {
    if (QWidget* modal = QApplication::activeModalWidget())
      BringWindowToFront(*modal);
    else if (splash && splash->isVisible())
      splash->raise();
  };

  TStorePasswordSource& keys = TStorePasswordSource::Process();
  InstallPasswordAsker(keys, gui, [] { return AskStorePassword(); });
  // The guard clears the asker on every return from here, the early ones included.
  struct TAskerGuard {
    TStorePasswordSource& keys;
    ~TAskerGuard() { keys.SetAsker({}); }  // the dispatcher it uses goes away with this function
  } askerGuard{keys};

  std::string dataDir;
  if (!options.dataDir.empty()) {
    // An explicit data directory is made absolute and created, and user selection is skipped.
    dataDir = IncludeTrailingSlash(MakeAbsolutePath(options.dataDir));
    MakeDirectories(dataDir, 0700);
    SetCurrentUser({{}, dataDir, true, true});
  } else {
    TCurrentUser user;
    // A cancelled user selection ends the program with 0.
    if (!SelectUser(InitAppLocations(cl.requestedUser), UserSelectChooser(), user)) return 0;
    SetCurrentUser(user);
    dataDir = user.dataDir;
  }
  if (cl.mode == TStartMode::Analyze) {
    // The wizard is the only window: nothing else of this process opens the
    // store, so there is no store access to give up during the run.
    TCfg cfg(dataDir);
    cfg.Load();
    TRepairContext::TOptions options;
    options.VCardIsAtt = cfg.EMailGUI.VCardIsAtt;
    TFrmAnalyze wizard(gui, dataDir, keys, nullptr, options);
    wizard.exec();
    return 0;
  }

  splash = std::make_unique<TSplash>();
  splash->ShowNow();
  std::optional<TNewUserResult> newUser = EnsureStore(
      dataDir,
      [&splash] {
        splash->SetStatus(QObject::tr("Preparing the new user wizard..."));
        // The splash stays at least kSplashBeforeWizardMs after ShowNow. If the wizard is reached
        // 1000 ms after ShowNow, WaitShown spends about 2600 ms more.
        splash->WaitShown(kSplashBeforeWizardMs);
        splash->hide();
        return RunFirstRunWizard();
      },
      keys);
  if (!newUser) return 0;  // the wizard was cancelled: the next start runs it again
  if (!newUser->notice.empty()) ShowNotice(newUser->notice);
  // The wizard hid the splash, so it is shown again for the opening steps.
  if (!splash->isVisible()) splash->ShowNow();
  splash->SetStatus(QObject::tr("Opening the store..."));

  TProgram program(dataDir, gui, keys);
  // Opened goes on, a cancelled password prompt exits with 0, and an engine error is shown and
  // exits with 1.
  switch (program.Open()) {
    case TDBI::TOpenResult::Opened: break;
    case TDBI::TOpenResult::Cancelled: return 0;  // the password prompt was cancelled
    case TDBI::TOpenResult::EngineError: ShowStartError(program.Dbi().OpenError()); return 1;
  }
  splash->SetStatus(QObject::tr("Reading the folders..."));
  TFirstShow show;
  show.newUser = newUser->created;
  show.personalName = newUser->personalName;
  show.startImport = newUser->startImport;
  show.mailtoText = cl.mailtoText;
  show.importFile = cl.importFile;
  show.checkAndSend = cl.checkAndSend;
  show.shown = [&splash] { splash.reset(); };
  program.ShowMainWindow(show, &queue);

  const int rc = app.exec();
  receiver.reset();  // no requests while stopping
  // Stopped explicitly once the receiver is gone; the destructor's later Stop then returns at
  // once.
  program.Stop();
  return rc;
}

}  // namespace velmor::ui
