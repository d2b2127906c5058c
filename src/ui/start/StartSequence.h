// The program's start, in its fixed order:
//
//  1. the command line decides the mode; the uninstaller's call and the
//     desktop commands end here, and so does a second start, after handing
//     its request (mailto link, file, or "to the front") to the running
//     instance (RunEarlyStart);
//  2. the first instance creates its hand-off receiver before any window, so
//     that a second start is answered at once even while a dialog of the
//     start-up shows; requests wait in a THandOffQueue until the main window
//     exists;
//  3. the user and the data directory are selected ("Select the user" when
//     several users exist); cancelling ends the program quietly;
//  4. the splash shows; a data directory without a store runs the first-run
//     wizard, which creates the store, its system folders and the first
//     account (cancelling ends the program and leaves no store);
//  5. the settings are loaded and the data module opens the store (asking
//     for the store password when it has one; cancelling ends quietly);
//  6. the main window is created and shown (TProgram::ShowMainWindow), the
//     waiting hand-off requests reach it, the splash closes;
//  7. the event loop runs; an exception reaching it shows the error dialog;
//  8. the stop sequence (StopSequence.h).
#pragma once

#include "app/StorePassword.h"
#include "app/Users.h"
#include "store/DBI.h"
#include "ui/start/NewUserStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {
class TCfg;
class TMDataCenter;
}  // namespace velmor

namespace velmor::ui {

class TMainWindow;
class TMainWindowHandOff;
class TQtGuiDispatcher;
class THandOffQueue;
class TStoreSignals;
class TVelmorApplication;

using TWizardRunner = std::function<std::optional<TNewUserAnswers>()>;

struct TNewUserResult {
  bool created = false;      // this start created the store
  std::string personalName;  // for the welcome mail
  std::string notice;        // why Velmor could not be made the default client
  bool startImport = false;  // the user asked for the import wizard
};

// Step 4 without the splash: runs the wizard when dataDir has no store and
// creates the store from its answers (the store password is remembered by
// keys, so that the store opens without asking again; "make default client"
// is done at once). nullopt when the wizard was cancelled.
std::optional<TNewUserResult> EnsureStore(const std::string& dataDir, const TWizardRunner& runWizard,
                                          TStorePasswordSource& keys);

// What the main window does when it first shows.
struct TFirstShow {
  bool newUser = false;
  std::string personalName;  // for the welcome mail of a new user
  bool startImport = false;  // open the e-mail import wizard once shown
  std::string mailtoText;    // from the command line
  std::string importFile;    // from the command line
  bool checkAndSend = false; // "-CheckMail" on the command line
  // Register with the desktop and ask about the default client (off in tests).
  bool desktopIntegration = true;
  // Without a mailto link or file to open, the tip of the day when it is due
  // (off in tests: the window is modal).
  bool tipOfTheDay = true;
  // Runs after the window shows, before the handed requests open (the
  // start-up closes the splash here).
  std::function<void()> shown;
};

// The objects of a running program once the user and data directory are
// known, made in start-up order and ended by Stop in the stop sequence.
class TProgram {
public:
  TProgram(const std::string& dataDir, TQtGuiDispatcher& gui, IStoreKeyProvider& keys);
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // Loads the settings and opens the store.
  TDBI::TOpenResult Open();
  // Creates the main window, runs its first-show steps and shows it; from
  // then on hand-off requests of queue (if given) reach it.
  TMainWindow& ShowMainWindow(const TFirstShow& show, THandOffQueue* queue = nullptr);
  // The stop sequence (the main window goes first). Safe to call twice.
  void Stop();

  TDBI& Dbi() { return *dbi_; }
  TCfg& Cfg() { return *cfg_; }
  TMainWindow* Window() { return window_.get(); }
  TMainWindowHandOff* HandOff() { return handOff_.get(); }

private:
  std::string dataDir_;
  TQtGuiDispatcher& gui_;
  IStoreKeyProvider& keys_;
  std::unique_ptr<TMDataCenter> center_;
  std::unique_ptr<TCfg> cfg_;
  std::unique_ptr<TDBI> dbi_;
  std::unique_ptr<TStoreSignals> storeSignals_;
  std::unique_ptr<TMainWindow> window_;
  std::unique_ptr<TMainWindowHandOff> handOff_;
  THandOffQueue* queue_ = nullptr;
  bool stopped_ = false;
};

// Stores the welcome mail for personalName in "In", unread; returns its key.
int64_t StoreWelcomeMail(TDBI& dbi, const std::string& personalName);

// The program's own options, taken out of the arguments before the command
// line is parsed: "--data-dir DIR" (or "--data-dir=DIR") selects the data
// directory instead of the user selection.
struct TProgramOptions {
  std::string dataDir;
  bool help = false;
};
TProgramOptions TakeProgramOptions(std::vector<std::string>& args);

// The whole start sequence and the event loop; the process's exit code.
int RunProgram(TVelmorApplication& app, std::vector<std::string> args);

}  // namespace velmor::ui
