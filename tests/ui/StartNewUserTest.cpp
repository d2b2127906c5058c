// The start-up on a new data directory: the first-run wizard, driven through
// its real widgets, creates the store with its system folders and the first
// account (and nothing when cancelled); the program then opens the store
// without asking for the password just chosen, shows the main window with
// the welcome mail, and the stop sequence closes it.
#include "UiStoreFixture.h"

#include "app/Cfg.h"
#include "comm/Account.h"
#include "comm/Transmitter.h"
#include "platform/Files.h"
#include "store/MTable.h"
#include "ui/MainWindow.h"
#include "ui/import/FrmImportWizard.h"
#include "ui/start/FirstRunWizard.h"
#include "ui/start/StartSequence.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

namespace velmor::test {
namespace {

using ui::TFirstRunWizard;

// True only when the running application is a QApplication, which widgets need.
bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Clearing and then typing key by key fires the same change signals and page checks as a user's
// input.
void Type(QLineEdit* edit, const QString& text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

// The Next button is enabled only while the current page counts as complete.
bool NextEnabled(TFirstRunWizard& w) { return w.button(QWizard::NextButton)->isEnabled(); }

// Fills the wizard as a user would, page by page, and presses Finish.
void FillAndFinish(TFirstRunWizard& w) {
  // The wizard is shown so that the visibility checks on its buttons below hold.
  w.show();
  ASSERT_EQ(w.currentId(), TFirstRunWizard::PageWelcome);
  w.next();
  ASSERT_EQ(w.currentId(), TFirstRunWizard::PageName);
  EXPECT_TRUE(w.startOffline->isChecked());  // a new user starts offline
  Type(w.realName, QStringLiteral("  Ann Example "));
  // A name alone is not enough; Next stays disabled until an address is typed.
  EXPECT_FALSE(NextEnabled(w));
  Type(w.emailAddress, QStringLiteral("ann@example.org"));
  EXPECT_TRUE(NextEnabled(w));
  // Choosing to start online is what later makes the stored settings non-offline (checked after
  // the program opens).
  w.startOnline->setChecked(true);
  w.next();
  ASSERT_EQ(w.currentId(), TFirstRunWizard::PageServers);
  // Proposed from the address.
  EXPECT_EQ(w.pop3Server->text(), "pop.example.org");
  EXPECT_EQ(w.smtpServer->text(), "smtp.example.org");
  // The user name proposed is the local part of the address, and the servers are "pop." and
  // "smtp." plus its domain.
  EXPECT_EQ(w.userName->text(), "ann");
  EXPECT_EQ(w.pop3Port->placeholderText(), "110");
  // Choosing implicit security changes the port placeholder from 110 to 995. The port field stays
  // empty, and 995 is what gets stored.
  w.pop3Security->setCurrentIndex(w.pop3Security->findData(static_cast<int>(TSecurity::Implicit)));
  EXPECT_EQ(w.pop3Port->placeholderText(), "995");
  Type(w.userName, QStringLiteral("ann.example"));
  Type(w.password, QStringLiteral("pop secret"));
  Type(w.smtpPort, QStringLiteral("587"));
  w.leaveOnServer->setChecked(true);
  w.next();
  ASSERT_EQ(w.currentId(), TFirstRunWizard::PageStore);
  Type(w.storePassword, QStringLiteral("Store Pw"));
  EXPECT_FALSE(NextEnabled(w)) << "the repeated password must match";
  // "Store Pw" and " store pw " match, because the passwords are compared ignoring case and outer
  // blanks.
  Type(w.storePasswordRepeat, QStringLiteral(" store pw "));
  EXPECT_TRUE(NextEnabled(w)) << "case and outer blanks do not count";
  w.next();
  ASSERT_EQ(w.currentId(), TFirstRunWizard::PageFinish);
  w.makeDefaultClient->setChecked(false);  // keep the test's desktop alone
  EXPECT_TRUE(w.startImport->isChecked()) << "the import is offered by default";
  QAbstractButton* finish = w.button(QWizard::FinishButton);
  ASSERT_TRUE(finish->isVisible() && finish->isEnabled());
  QTest::mouseClick(finish, Qt::LeftButton);
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

// Sorting makes the comparison independent of the order in which the directory is listed.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The store and the settings file with its reply and forward templates.
const std::vector<std::string> kNewUserFiles = {"Forward.txt", "Mail.dat", "Reply.txt", "Velmor.ini"};

class StartNewUserTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    if (!HasWidgets()) GTEST_SKIP() << "needs a widget application";
    // dataDir ends in "/" because file names such as "Mail.dat" are appended to it directly.
    dataDir = tmp.Path() + "/Data/";
  }
  TTempDir tmp;
  std::string dataDir;
};

// EnsureStore calls the wizard callback only when no store exists, and builds the store from its
// answers. The program then opens it with the same key source, which has no asker, so opening must
// succeed without asking.
TEST_F(StartNewUserTest, WizardCreatesTheStoreAndTheProgramOpensIt) {
  TStorePasswordSource keys;  // no asker: opening must not need to ask
  std::optional<ui::TNewUserAnswers> seen;
  std::optional<ui::TNewUserResult> created = ui::EnsureStore(
      dataDir,
      [&] {
        TFirstRunWizard w;
        FillAndFinish(w);
        seen = w.Answers();
        return seen;
      },
      keys);
  ASSERT_TRUE(created);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(created->created);
  // The personal name is kept as typed, blanks included, while the account's RealName is stored
  // trimmed.
  EXPECT_EQ(created->personalName, "  Ann Example ");
  EXPECT_TRUE(created->startImport);
  EXPECT_EQ(Leftovers(dataDir), kNewUserFiles) << "no build directory left";

  // A second start finds the store and runs no wizard.
  std::optional<ui::TNewUserResult> again =
      ui::EnsureStore(dataDir, [] () -> std::optional<ui::TNewUserAnswers> { ADD_FAILURE(); return std::nullopt; }, keys);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->created);

  ui::TQtGuiDispatcher gui;
  ui::TProgram program(dataDir, gui, keys);
  ASSERT_EQ(program.Open(), TDBI::TOpenResult::Opened);
  EXPECT_FALSE(program.Cfg().IsOffline()) << "started with on-line settings";

  TMTable& folders = *program.Dbi().Main.tblAllFolders;
  // The four system folders, keys 1 to 4, each with its fixed name.
  for (auto [key, name] : {std::pair<int64_t, const char*>{1, "In"}, {2, "Recycle bin"}, {3, "Contacts"}, {4, "Rules"}}) {
    ASSERT_TRUE(folders.Locate(key)) << key;
    EXPECT_EQ(folders.FieldByName(fld::FolderName).AsString(), name);
  }

  TMTable& accounts = *program.Dbi().Main.tblEMailAccounts;
  DeclareAccountCommFields(accounts);
  accounts.First();
  ASSERT_FALSE(accounts.Eof());
  const TAccountSettings a = ReadAccountSettings(accounts);
  EXPECT_EQ(a.RealName, "Ann Example");
  EXPECT_EQ(a.EMailAccount, "ann@example.org");
  EXPECT_EQ(a.POP3Server, "pop.example.org");
  EXPECT_EQ(a.POP3Port, "995");
  EXPECT_EQ(a.POP3Security, TSecurity::Implicit);
  EXPECT_EQ(a.SMTPServer, "smtp.example.org");
  EXPECT_EQ(a.SMTPPort, "587");
  // The wizard set no SMTP security, so the stored value is Required. The SMTP user name and
  // password are copied from the POP3 ones.
  EXPECT_EQ(a.SMTPSecurity, TSecurity::Required);
  EXPECT_EQ(a.POP3UserName, "ann.example");
  EXPECT_EQ(a.POP3Password, "pop secret");
  EXPECT_EQ(a.SMTPUserName, "ann.example");
  EXPECT_EQ(a.SMTPPassword, "pop secret");
  EXPECT_TRUE(a.LeaveMsgsOnServer);
  EXPECT_TRUE(a.DisableAPOPAuth);
  accounts.Next();
  EXPECT_TRUE(accounts.Eof()) << "one account";

  // Desktop integration and the tip are turned off so that showing the window leaves the test
  // machine alone; the import is asked for.
  ui::TFirstShow show;
  show.newUser = true;
  show.personalName = created->personalName;
  show.desktopIntegration = false;
  show.tipOfTheDay = false;
  show.startImport = true;
  bool shownCalled = false;
  show.shown = [&] { shownCalled = true; };
  // The import wizard opens over the shown window; the user closes it.
  bool importShown = false;
  // The import wizard appears before ShowMainWindow returns, so a timer checks every 20 ms for a
  // visible one. It records whether the shown hook has run and the wizard's parent is already
  // visible, then rejects the wizard.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* wizard = qobject_cast<ui::TFrmImportWizard*>(w); wizard && wizard->isVisible()) {
        importShown = shownCalled && wizard->parentWidget() && wizard->parentWidget()->isVisible();
        closer.stop();
        wizard->reject();
      }
  });
  closer.start(20);
  ui::TMainWindow& window = program.ShowMainWindow(show);
  closer.stop();
  EXPECT_TRUE(shownCalled);
  EXPECT_TRUE(importShown) << "the import wizard shows over the main window";
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.CurrentFolder(), kInFolderKey);
  TMDataTree& mails = program.Dbi().TblEMail;
  mails.First();
  ASSERT_FALSE(mails.IsEof());
  // The welcome mail lies unread in In and names the user.
  EXPECT_EQ(mails.FieldByName(fld::Subject).AsString(), "Welcome to Velmor !");
  EXPECT_TRUE(mails.FieldByName(fld::Unread).AsBoolean());
  EXPECT_NE(mails.FieldByName(fld::Text).AsString().find("Ann Example"), std::string::npos);
  EXPECT_EQ(mails.GetFolderKey(), kInFolderKey);

  // The stop sequence: background work is stopped with the flag raised, the
  // store closed, the flag lowered, the settings written.
  bool flagWhileStopping = false;
  // The hook records the stop flag at the moment background work is stopped, which shows the flag
  // is raised then and lowered afterwards.
  program.Dbi().StopBackgroundWork = [&] { flagWhileStopping = StopCommunication(); };
  // A changed setting, read back from disk by a fresh TCfg, shows that Stop wrote the settings.
  program.Cfg().GUI.TipDays = 7;
  program.Stop();
  EXPECT_TRUE(flagWhileStopping);
  EXPECT_FALSE(StopCommunication());
  EXPECT_FALSE(program.Dbi().IsOpen());
  EXPECT_EQ(program.Window(), nullptr);
  TCfg written(dataDir);
  written.Load();
  EXPECT_EQ(written.GUI.TipDays, 7);
}

// The wizard is cancelled after one page, so the callback returns nothing, EnsureStore returns
// nothing, and no Mail.dat is made.
TEST_F(StartNewUserTest, CancelledWizardLeavesNoStore) {
  TStorePasswordSource keys;
  std::optional<ui::TNewUserResult> r = ui::EnsureStore(
      dataDir,
      [] {
        TFirstRunWizard w;
        w.show();
        w.next();
        w.reject();
        return w.result() == QDialog::Accepted ? std::optional(w.Answers()) : std::nullopt;
      },
      keys);
  EXPECT_FALSE(r);
  EXPECT_FALSE(std::filesystem::exists(dataDir + "Mail.dat"));
}

// The servers and user name follow the address only until the user edits them. The edited SMTP
// server survives an address change. The part inside "<>" is taken as the address, and an address
// without a domain keeps the last proposal.
TEST_F(StartNewUserTest, ServerProposalsFollowOnlyUneditedFields) {
  TFirstRunWizard w;
  w.show();
  w.next();
  Type(w.realName, QStringLiteral("Bob"));
  Type(w.emailAddress, QStringLiteral("Bob <bob@one.example>"));
  w.next();
  EXPECT_EQ(w.pop3Server->text(), "pop.one.example");
  EXPECT_EQ(w.userName->text(), "bob");
  Type(w.smtpServer, QStringLiteral("mail.provider.example"));  // the user's own
  w.back();
  Type(w.emailAddress, QStringLiteral("robert@two.example"));
  w.next();
  EXPECT_EQ(w.pop3Server->text(), "pop.two.example");
  EXPECT_EQ(w.userName->text(), "robert");
  EXPECT_EQ(w.smtpServer->text(), "mail.provider.example");
  w.back();
  Type(w.emailAddress, QStringLiteral("no-domain@"));
  w.next();
  EXPECT_EQ(w.pop3Server->text(), "pop.two.example") << "an address without a domain proposes nothing";
}

// A home directory whose Wine prefix holds Eudora with the settings file
// given; returns the home directory.
std::string HomeWithEudora(TTempDir& tmp, const std::string& ini) {
  // Builds a minimal Wine prefix: a "c:" link to drive_c, registry files that name the Eudora
  // directory, and its settings file in that directory.
  const std::string home = tmp.Path() + "/home", prefix = home + "/.wine";
  MakeDirectories(prefix + "/dosdevices", 0700);
  MakeDirectories(prefix + "/drive_c/Eudora", 0700);
  EXPECT_EQ(::symlink("../drive_c", (prefix + "/dosdevices/c:").c_str()), 0);
  WriteFile(prefix + "/system.reg", "WINE REGISTRY Version 2\n");
  WriteFile(prefix + "/user.reg", "WINE REGISTRY Version 2\n[Software\\\\Qualcomm\\\\Eudora\\\\C:\\\\Eudora] 1\n");
  WriteFile(prefix + "/drive_c/Eudora/eudora.ini", ini);
  return home;
}

// Another program's settings pre-fill the fields and name the program; a
// server it does not name is still proposed from the address, one it names
// is kept.
TEST_F(StartNewUserTest, SettingsOfAnotherProgramPrefillTheWizard) {
  // The file names a POP server but no SMTP server. So POP is kept from the file while SMTP is
  // proposed from the address's domain.
  const std::string home = HomeWithEudora(
      tmp, "[Settings]\r\nRealName=Eve Example\r\nPOPAccount=eve@example.net\r\nPopServer=mail.example.net\r\n"
           "LoginName=eve7\r\n");
  std::optional<TDiscoveredAccount> found = DiscoverAccount(home, "");
  ASSERT_TRUE(found);
  TFirstRunWizard w(found);
  w.show();
  w.next();
  ASSERT_EQ(w.currentId(), TFirstRunWizard::PageName);
  EXPECT_EQ(w.realName->text(), "Eve Example");
  EXPECT_EQ(w.emailAddress->text(), "eve@example.net");
  EXPECT_TRUE(w.proposalNote->isVisible());
  EXPECT_TRUE(w.proposalNote->text().contains("Eudora")) << w.proposalNote->text().toStdString();
  EXPECT_TRUE(NextEnabled(w));
  w.next();
  EXPECT_EQ(w.pop3Server->text(), "mail.example.net");
  EXPECT_EQ(w.smtpServer->text(), "smtp.example.net");
  EXPECT_EQ(w.userName->text(), "eve7");

  // Without discovered settings, the fields start empty and the note stays hidden.
  TFirstRunWizard none;
  none.show();
  none.next();
  EXPECT_FALSE(none.proposalNote->isVisible());
  EXPECT_TRUE(none.realName->text().isEmpty());
}

// Each mandatory field made of blanks alone makes the answers incomplete, so blanks count as
// empty. The POP3 password is the only field tried that may stay empty.
TEST(StartNewUserAnswers, FinishNeedsEveryMandatoryField) {
  TAccountSettings full;
  full.RealName = "Ann";
  full.EMailAccount = "ann@example.org";
  full.POP3Server = "pop.example.org";
  full.POP3UserName = "ann";
  full.SMTPServer = "smtp.example.org";
  EXPECT_TRUE(ui::NewUserAnswersComplete(full));
  for (std::string TAccountSettings::*field : {&TAccountSettings::RealName, &TAccountSettings::EMailAccount,
                                               &TAccountSettings::POP3Server, &TAccountSettings::POP3UserName,
                                               &TAccountSettings::SMTPServer}) {
    TAccountSettings s = full;
    s.*field = "  \t ";
    EXPECT_FALSE(ui::NewUserAnswersComplete(s));
  }
  TAccountSettings noPassword = full;  // the password may stay empty
  noPassword.POP3Password.clear();
  EXPECT_TRUE(ui::NewUserAnswersComplete(noPassword));
}

// A second creation in the same directory throws, and the directory still holds just the four
// new-user files.
TEST(StartNewUserStore, RefusesADirectoryThatHasAStore) {
  TTempDir tmp;
  ui::TNewUserAnswers answers;
  answers.account.RealName = "Ann";
  ui::CreateNewUserStore(tmp.Path(), answers);
  EXPECT_THROW(ui::CreateNewUserStore(tmp.Path(), answers), EVelmor);
  EXPECT_EQ(Leftovers(tmp.Path()), kNewUserFiles);
}

}  // namespace
}  // namespace velmor::test
