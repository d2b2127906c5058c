// Communication in the main window without servers: the progress window and
// the status bar follow the transmitter's events (texts, log, bars, the error
// latch), errors reach the box only for manual runs or with "ShowErrorDialog",
// the per-account submenus, online and offline with the check timer, and the
// tray icon's new-mail cycling.
#include "UiStoreFixture.h"

#include "app/Cfg.h"
#include "comm/CommErrors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "store/MTable.h"
#include "ui/MainWindow.h"
#include "ui/comm/AccountPasswordDialog.h"
#include "ui/comm/CheckTimer.h"
#include "ui/comm/CommController.h"
#include "ui/comm/CommProgressWindow.h"
#include "ui/comm/TrayIcon.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTreeView>
#include <QTest>

namespace velmor::test {
namespace {

using ui::comm::TCommController;
using ui::comm::TTrayImage;

class CommWindowTest : public UiStoreFixture {
protected:
  // Every test starts with an empty accounts table and a fresh main window. Error boxes are
  // collected into boxes instead of shown, and the manual-run flag is cleared because it decides
  // whether an error reaches the box.
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
    TMTable& t = *Dbi().Main.tblEMailAccounts;
    DeclareAccountCommFields(t);
    for (t.First(); !t.Eof();) t.Delete();
    window = std::make_unique<ui::TMainWindow>(Signals());
    ctl = window->findChild<TCommController*>();
    ASSERT_NE(ctl, nullptr);
    ctl->ShowErrorBox = [this](const QString& text) { boxes << text; };
    ManualRunFlag() = false;
  }
  // The window goes first, then the manual-run flag is cleared again, since a test that sets the
  // flag would otherwise leave it set for the next test.
  void TearDown() override {
    window.reset();
    ManualRunFlag() = false;
  }

  // Inserts through the controller's own table and reloads its list, then finds the new account by
  // the record key read right after Post. The server names are built from the name, so texts such
  // as "pop.ann.example" can be checked.
  TAccountPtr AddAccount(const std::string& name, const std::string& address) {
    TMTable& t = ctl->AccountTable();
    TAccountSettings s;
    s.RealName = name;
    s.EMailAccount = address;
    s.POP3Server = "pop." + name + ".example";
    s.SMTPServer = "smtp." + name + ".example";
    t.Insert();
    WriteAccountSettings(t, s);
    t.Post();
    const int64_t key = t.RecKey();
    ctl->Accounts().ReloadAccounts(t, false);
    return ctl->Accounts().FindByKey(key);
  }
  // Calls the transmitter's progress handler as a run would, with the same argument order as
  // TCommProgress.
  void Progress(const TEMailAccount* a, int kind, int64_t count = 0, int64_t number = 0, int64_t msgDone = 0,
                int64_t msgSize = 0, int64_t totalDone = 0, int64_t total = 0) {
    ctl->Transmitter().OnProgress(a, TCommProgress{kind, count, number, msgDone, msgSize, totalDone, total});
  }
  // Builds the error text with TransmitterErrorText from the account's own server names, so the
  // texts checked below name the account's POP3 or SMTP server.
  void Error(const TEMailAccount* a, int kind, const std::string& message = {}) {
    TCommError e{kind, 0, message, {}};
    const TAccountSettings s = a->Settings();
    ctl->Transmitter().OnError(a, e, TransmitterErrorText(e, s.POP3Server, s.SMTPServer));
  }

  std::unique_ptr<ui::TMainWindow> window;
  TCommController* ctl = nullptr;
  QStringList boxes;
};

// The run is replayed step by step, and after each event the progress window, the status bar, the
// cancel action and the tray image are checked.
TEST_F(CommWindowTest, ProgressWindowAndStatusBarFollowARun) {
  TAccountPtr a = AddAccount("ann", "ann@example.org");
  ui::comm::TCommProgressWindow& w = ctl->ProgressWindow();
  auto& statusBar = *window->findChild<QProgressBar*>(QStringLiteral("CommStatusBar"));

  Progress(a.get(), pkRunStarted);
  EXPECT_TRUE(w.CancelEnabled());
  EXPECT_TRUE(window->Action("CancelComm").isEnabled());
  EXPECT_TRUE(w.LogLines().value(0).startsWith("Communication started at "));
  EXPECT_EQ(ctl->Tray().Image(), TTrayImage::Checking);

  Progress(a.get(), pkPop3Started);
  EXPECT_EQ(w.HostText(), "Receiving EMail from pop.ann.example");
  EXPECT_EQ(w.ActionText(), "Connecting to host..");
  EXPECT_EQ(w.MessageText(), "None");
  EXPECT_EQ(w.LogLines().last(), "  Processing pop.ann.example (POP3)");
  EXPECT_EQ(ctl->StatusText(), "Connecting to host..");

  Progress(a.get(), pkPop3Count, 4);
  EXPECT_EQ(w.ActionText(), "Total number of messages is 4");
  // Sizes beyond 32 bits: the bars keep the fraction.
  const int64_t total = int64_t{5} << 31;
  // total is 5 << 31 = 10737418240 bytes, beyond 32 bits; a quarter of it done gives 0.25 in both
  // the window's total bar and the status bar. The message bar, which fits an int, keeps the raw
  // 50 of 200.
  Progress(a.get(), pkPop3Receiving, 4, 2, 50, 200, total / 4, total);
  EXPECT_EQ(w.MessageText(), "Receiving message 2 of 4");
  EXPECT_EQ(ctl->StatusText(), "Receiving message 2 of 4");
  EXPECT_NEAR(double(w.TotalBar().value()) / w.TotalBar().maximum(), 0.25, 1e-6);
  EXPECT_EQ(w.MessageBar().value(), 50);
  EXPECT_EQ(w.MessageBar().maximum(), 200);
  EXPECT_NEAR(double(statusBar.value()) / statusBar.maximum(), 0.25, 1e-6);

  Progress(a.get(), pkPop3Quitting);
  EXPECT_EQ(w.ActionText(), "Disconnecting from host..");
  // Switching to SMTP replaces the host text and does not need a POP3 quit to have ended the run.
  Progress(a.get(), pkSmtpStarted);
  EXPECT_EQ(w.HostText(), "Sending EMail to smtp.ann.example");
  Progress(a.get(), pkSmtpSending, 3, 1);
  EXPECT_EQ(w.ActionText(), "Total number of messages is 3");
  EXPECT_EQ(w.MessageText(), "Sending message 1");

  Progress(a.get(), pkRunEnded);
  EXPECT_EQ(w.HostText(), "There is currently no communication in progress");
  EXPECT_EQ(w.ActionText(), "None");
  EXPECT_FALSE(w.CancelEnabled());
  EXPECT_FALSE(window->Action("CancelComm").isEnabled());
  EXPECT_TRUE(w.LogLines().last().startsWith("Communication ended at "));
  EXPECT_EQ(ctl->StatusText(), "");
  EXPECT_EQ(ctl->Tray().Image(), TTrayImage::Idle);

  // Cancel from the window logs it and tells the transmitter (idle: no effect).
  Progress(a.get(), pkRunStarted);
  // After RequestCancel the log and host text show the shutdown and cancel is disabled; the
  // transmitter is idle, so nothing else changes.
  w.RequestCancel();
  EXPECT_EQ(w.LogLines().last(), "  Cancel requested by user");
  EXPECT_EQ(w.HostText(), "Shutting down communications..");
  EXPECT_FALSE(w.CancelEnabled());
}

// The main window's "Window" menu lists the progress window while it shows
// and the find window once it exists.
TEST_F(CommWindowTest, WindowMenuListsTheProgressAndFindWindows) {
  QMenu* windows = nullptr;
  // The menu is found by its text, including the mnemonic's ampersand.
  for (QAction* a : window->menuBar()->actions())
    if (a->text() == QStringLiteral("&Window")) windows = a->menu();
  ASSERT_NE(windows, nullptr);
  auto texts = [&] {
    // Settle runs first, because the menu's entries are updated through queued events.
    Settle();
    QStringList t;
    for (QAction* a : windows->actions()) t << a->text();
    return t;
  };
  EXPECT_TRUE(texts().isEmpty());
  ctl->ProgressWindow().show();
  EXPECT_EQ(texts(), QStringList{QStringLiteral("Communication progress")});
  ctl->ProgressWindow().hide();
  // The progress window is hidden before the find window is made, so the list holds only the find
  // window.
  window->FindWindow();
  EXPECT_EQ(texts(), QStringList{QStringLiteral("Find EMail")});
}

TEST_F(CommWindowTest, ErrorsLatchTheStatusBarAndReachTheBoxAsConfigured) {
  TAccountPtr a = AddAccount("bob", "bob@example.org");
  // Offline mode keeps the check timer from starting a real run while errors are fed in by hand.
  ctl->SetOnline(false);
  TCfgCommunication& profile = ctl->Cfg().CurrentCommProfile();
  profile.ShowInStatusBar = true;
  profile.ShowErrorDialog = false;

  // A timer run: the status bar only.
  Progress(a.get(), pkRunStarted);
  // With the manual-run flag off this counts as a timer run: the error is latched in the status
  // bar, and with ShowErrorDialog off no box appears, even after Settle runs the queued events.
  Error(a.get(), kErrPop3NotFound);
  Progress(a.get(), pkPop3Quitting);  // later progress does not replace the error
  EXPECT_EQ(ctl->StatusText(), "Error : Server pop.bob.example was not found");
  EXPECT_TRUE(ctl->ProgressWindow().LogLines().contains("  ! : Server pop.bob.example was not found"));
  Settle();
  EXPECT_TRUE(boxes.isEmpty());

  // A notice is logged, but is no failure.
  Error(a.get(), kNoticePop3, "message 3 left on the server");
  // A notice is logged with the same "  ! : " prefix as an error but neither latches the status
  // bar nor opens a box.
  EXPECT_TRUE(ctl->ProgressWindow().LogLines().contains("  ! : Server pop.bob.example: message 3 left on the server"));
  Settle();
  EXPECT_TRUE(boxes.isEmpty());

  // The next run clears the latch; a manual run shows the box, as plain text.
  Progress(a.get(), pkRunEnded);
  // Ending the run and starting a new one clears the latched error, so the status text is empty
  // again.
  Progress(a.get(), pkRunStarted);
  EXPECT_EQ(ctl->StatusText(), "");
  // With the flag set, the error reaches the box although ShowErrorDialog is still off; its markup
  // is passed on as it stands.
  ManualRunFlag() = true;
  Error(a.get(), kErrSmtpException, "<b>451</b> try later");
  Settle();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0],
            "The following error occured while processing communications:\n"
            "An error was detected for server smtp.bob.example: <b>451</b> try later.");

  // "ShowInStatusBar" off: the status bar stays as it is.
  profile.ShowInStatusBar = false;
  // With ShowInStatusBar off, a new error leaves the status text exactly as it was before the run
  // started.
  const QString before = ctl->StatusText();
  Progress(a.get(), pkRunStarted);
  Error(a.get(), kErrLoginRefused);
  EXPECT_EQ(ctl->StatusText(), before);
}

TEST_F(CommWindowTest, PerAccountMenusOnlyWithSeveralAccounts) {
  // Collects the visible menu entries whose text contains "account", that is, the per-account
  // submenus.
  auto subMenus = [this] {
    QStringList visible;
    for (QAction* a : window->findChildren<QAction*>())
      if (a->menu() && a->isVisible() && a->text().contains("account")) visible << a->text();
    return visible;
  };
  AddAccount("one", "one@example.org");
  // aboutToShow is emitted by hand so the menus rebuild their entries without being opened.
  for (QAction* a : window->menuBar()->actions())
    if (a->menu()) emit a->menu()->aboutToShow();
  EXPECT_TRUE(subMenus().isEmpty());

  AddAccount("two", "two@example.org");
  for (QAction* a : window->menuBar()->actions())
    if (a->menu()) emit a->menu()->aboutToShow();
  const QStringList menus = subMenus();
  // With two accounts three per-account submenus appear; the check submenu lists the accounts
  // newest first, each as quoted name and address.
  EXPECT_EQ(menus.size(), 3);
  QStringList entries;
  for (QAction* a : window->findChildren<QAction*>())
    if (a->menu() && a->text() == "Check for EMail on account")
      for (QAction* e : a->menu()->actions()) entries << e->text();
  EXPECT_EQ(entries, (QStringList{"\"two\" <two@example.org>", "\"one\" <one@example.org>"}));
}

TEST_F(CommWindowTest, OnlineModeDrivesTheCheckTimerAndIsStored) {
  ctl->SetOnline(true);  // online defaults: check every 10 minutes
  EXPECT_TRUE(ctl->Online());
  EXPECT_TRUE(window->Action("OnlineMode").isChecked());
  EXPECT_EQ(window->Action("OnlineMode").toolTip(), "Online mode in use");
  EXPECT_TRUE(ctl->Timer().IsActive());
  EXPECT_EQ(ctl->Timer().Interval(), std::chrono::minutes(10));
  // 40000 minutes × 60000 = 2.4e9 ms is above INT_MAX, so the interval is clamped; a change of the
  // online profile's minutes reaches the running timer without another SetOnline.
  ctl->Cfg().Online.SetMinsToCheck(40000);  // 2.4e9 ms: beyond 32 bits
  EXPECT_EQ(ctl->Timer().Interval(), ui::comm::kMaxTimerInterval);

  window->Action("OnlineMode").trigger();  // offline: no automatic check
  EXPECT_FALSE(ctl->Online());
  EXPECT_FALSE(ctl->Timer().IsActive());
  EXPECT_EQ(window->Action("OnlineMode").toolTip(), "Offline mode in use");
  // The ini file in the store's directory holds the mode as CurrentComm (1 offline, 0 online) and
  // the online profile's minutes, read back after each switch.
  TIniFile ini(Dbi().DTMain.Directory() + "/Velmor.ini");
  EXPECT_EQ(ini.ReadInteger("Conf", "CurrentComm", -1), 1);
  EXPECT_EQ(ini.ReadInteger("Comm: Online", "MinsToCheck", -1), 40000);
  ctl->SetOnline(true);
  TIniFile again(Dbi().DTMain.Directory() + "/Velmor.ini");
  EXPECT_EQ(again.ReadInteger("Conf", "CurrentComm", -1), 0);
  // Puts the default of 10 minutes back and goes offline before the window is destroyed.
  ctl->Cfg().Online.SetMinsToCheck(10);
  ctl->SetOnline(false);
}

TEST_F(CommWindowTest, TrayCyclesNewMailAndStopsOnActivity) {
  // With animation on, NotifyNewMail starts cycling the images; MinimizeToTray is off here, yet
  // the icon shows for the notification.
  ctl->Cfg().DeskTop.UseAnimation = true;
  ctl->Cfg().DeskTop.MinimizeToTray = false;
  ui::comm::TTrayIcon& tray = ctl->Tray();
  tray.NotifyNewMail();
  EXPECT_TRUE(tray.Cycling());
  EXPECT_TRUE(tray.Icon().isVisible());
  // newShown counts the new-mail image shown at the start plus each later step that shows it while
  // still cycling; steps caps the loop at 50 in case cycling never ends.
  int newShown = 1, steps = 0;
  while (tray.Cycling() && steps < 50) {
    tray.CycleStep();
    ++steps;
    if (tray.Image() == TTrayImage::NewMail && tray.Cycling()) ++newShown;
  }
  EXPECT_FALSE(tray.Cycling());
  EXPECT_EQ(tray.Image(), TTrayImage::NewMail);  // it stays on the new-mail image
  EXPECT_EQ(newShown, 4);                         // shown more than three times

  // Stopping the notification puts back the idle image and, with MinimizeToTray off, hides the
  // icon again.
  tray.StopNotification();
  EXPECT_EQ(tray.Image(), TTrayImage::Idle);
  EXPECT_FALSE(tray.Icon().isVisible());

  ctl->Cfg().DeskTop.UseAnimation = false;
  // Without animation the new-mail image is set at once and does not cycle.
  tray.NotifyNewMail();
  EXPECT_FALSE(tray.Cycling());
  EXPECT_EQ(tray.Image(), TTrayImage::NewMail);
  QTest::keyClick(&window->MailView(), Qt::Key_Down);  // activity in the list stops it
  EXPECT_EQ(tray.Image(), TTrayImage::Idle);

  // The images are the program's own drawings, distinct from each other.
  const QImage idle = ui::comm::DrawTrayImage(TTrayImage::Idle).toImage();
  // The images are compared pixel by pixel, including two frames of the checking image.
  EXPECT_NE(idle, ui::comm::DrawTrayImage(TTrayImage::NewMail).toImage());
  EXPECT_NE(ui::comm::DrawTrayImage(TTrayImage::Checking, 0).toImage(),
            ui::comm::DrawTrayImage(TTrayImage::Checking, 1).toImage());
}

// A mono 8 kHz 16-bit wave file of n samples of silence.
std::string WaveFile(uint32_t samples) {
  // Writes v in little-endian order as the given number of bytes.
  auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  // Each sample is 2 bytes, so 800 samples give 1600 data bytes. The header is 44 bytes, and the
  // RIFF size is 36 plus the data: PCM format 1, 1 channel, 8000 Hz, byte rate 16000 = 8000 × 2,
  // block align 2 and 16 bits.
  const uint32_t data = samples * 2;
  return "RIFF" + le(36 + data, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
         le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

// New mail plays the user's sound file while "PlaySound" is on; the
// notification's end stops it; files that are no wave file are ignored.
TEST_F(CommWindowTest, NewMailPlaysTheChosenSound) {
  TTempDir sounds;
  // A valid wave file, a file with another header and a directory named like a wave file, checked
  // below with a missing file and an empty name.
  const std::string wave = sounds.File("ding.wav"), midi = sounds.File("tune.mid");
  WriteFile(wave, WaveFile(800));
  WriteFile(midi, "MThd\0\0\0\x06\0\0\0\x01\0\x60");
  MakeDirectories(sounds.File("dir.wav"), 0700);
  ui::comm::TTrayIcon& tray = ctl->Tray();
  TCfgDeskTop& desk = ctl->Cfg().DeskTop;
  desk.UseAnimation = false;
  desk.MinimizeToTray = false;
  // The name is padded with spaces; the file being played must equal the trimmed path.
  desk.SoundFile = "  " + wave + " ";
  desk.PlaySound = false;
  tray.NotifyNewMail();
  EXPECT_EQ(tray.Sound().Playing(), "") << "PlaySound is off";
  tray.StopNotification();

  desk.PlaySound = true;
  tray.NotifyNewMail();
  EXPECT_EQ(tray.Sound().Playing(), QString::fromStdString(wave)) << "the trimmed file name";
  tray.StopNotification();
  EXPECT_EQ(tray.Sound().Playing(), "");

  // For each unplayable name nothing plays, but the new-mail image is still shown.
  for (const std::string& ignored : {midi, sounds.File("missing.wav"), sounds.File("dir.wav"), std::string()}) {
    desk.SoundFile = ignored;
    tray.NotifyNewMail();
    EXPECT_EQ(tray.Sound().Playing(), "") << ignored;
    EXPECT_EQ(tray.Image(), TTrayImage::NewMail) << "the notification goes on without its sound";
    tray.StopNotification();
  }
  // WaveFile(kMaxSoundBytes / 2) has kMaxSoundBytes data bytes plus its 44-byte header, so the
  // file is just over the cap.
  WriteFile(sounds.File("huge.wav"), WaveFile(ui::comm::TNewMailSound::kMaxSoundBytes / 2));
  EXPECT_FALSE(ui::comm::IsPlayableWave(QString::fromStdString(sounds.File("huge.wav")))) << "beyond the size cap";
  desk.PlaySound = false;
}

// Without the option, minimizing leaves the window visible; with it the window hides and the tray
// icon shows the window's title. ShowWindow brings the window back, no longer minimized.
TEST_F(CommWindowTest, MinimizeToTrayHidesTheWindowUntilTheIconBringsItBack) {
  ui::comm::TTrayIcon& tray = ctl->Tray();
  ctl->Cfg().DeskTop.MinimizeToTray = false;
  window->show();
  window->setWindowState(Qt::WindowMinimized);
  Settle();
  EXPECT_TRUE(window->isVisible());  // without the option it stays on the taskbar
  window->setWindowState(Qt::WindowNoState);

  ctl->Cfg().DeskTop.MinimizeToTray = true;
  window->setWindowState(Qt::WindowMinimized);
  Settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(tray.Icon().isVisible());
  EXPECT_EQ(tray.Icon().toolTip(), window->windowTitle());
  tray.ShowWindow();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
  ctl->Cfg().DeskTop.MinimizeToTray = false;
}

TEST(CommPasswordPromptTest, AsksForTheServerPasswordMasked) {
  EnsureQtApp();
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
  // singleShot(0) runs the checks inside the modal loop that AskAccountPassword opens, where
  // activeModalWidget is the password dialog. The label must be plain text so the angle brackets
  // of the server name show as typed.
  auto answer = [](const QString& typed, bool ok) {
    QTimer::singleShot(0, [typed, ok] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      auto* label = dialog->findChild<QLabel*>();
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), "Enter password for server <pop>.example:");
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("EdPassword"));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
      QTest::keyClicks(edit, typed);
      if (ok)
        static_cast<QDialog*>(dialog)->accept();
      else
        static_cast<QDialog*>(dialog)->reject();
    });
  };
  // The typed space is kept in the answer; rejecting the dialog gives nullopt whatever was typed.
  answer("pa ss", true);
  EXPECT_EQ(ui::comm::AskAccountPassword("<pop>.example", "ann"), std::optional<std::string>("pa ss"));
  answer("ignored", false);
  EXPECT_EQ(ui::comm::AskAccountPassword("<pop>.example", "ann"), std::nullopt);
}

}  // namespace
}  // namespace velmor::test
