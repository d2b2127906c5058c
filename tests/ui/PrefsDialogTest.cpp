// The preferences dialog on a settings file in a temporary data directory:
// what OK writes to Velmor.ini and the templates, what Cancel and Escape
// leave alone, the enabling rules and the number fields' limits.
#include "UiStoreFixture.h"

#include "app/Cfg.h"
#include "app/Users.h"
#include "ui/MainWindow.h"
#include "ui/prefs/ConfigureMenu.h"
#include "ui/prefs/PrefsDialog.h"
#include "ui/preview/MailPreview.h"

#include <QAction>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QValidator>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmor::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a fresh temporary data directory, so every settings file starts from the
// defaults.
class PrefsDialogTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureQtApp(); }

  // Looks a control up by object name anywhere below the dialog and throws with that name if none
  // matches, so a renamed control fails the test with a readable message instead of dereferencing
  // null.
  template <class W>
  static W& Get(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    if (!w) throw std::runtime_error(std::string("no control ") + name);
    return *w;
  }
  // Typed shorthands for Get on the three control kinds the tests touch most.
  static QCheckBox& CheckBox(QWidget& d, const char* name) { return Get<QCheckBox>(d, name); }
  static QLineEdit& Field(QWidget& d, const char* name) { return Get<QLineEdit>(d, name); }
  static QComboBox& Combo(QWidget& d, const char* name) { return Get<QComboBox>(d, name); }

  TTempDir dir;
};

// Changes controls on all five pages, accepts, then loads a second TCfg from the same directory,
// so every check after the block tests what reached the file, not just the object in memory.
TEST_F(PrefsDialogTest, OkWritesEveryPageToTheSettingsFile) {
  {
    TCfg cfg(dir.Path());
    cfg.Load();
    int applied = 0;
    // Counts profile applications so the test can show that accepting pushes the check settings
    // out at once.
    cfg.OnApplyProfile = [&](const TCfgCommunication&, bool) { ++applied; };
    ui::prefs::TfrmConfig d(cfg, {"Ann", "Work"});
    EXPECT_EQ(d.windowTitle(), "Preferences");
    ASSERT_EQ(d.Pages().count(), 5);
    EXPECT_EQ(d.Pages().tabText(0), "Online && Offline mode");
    EXPECT_EQ(d.Pages().tabText(4), "System");
    EXPECT_EQ(d.Pages().currentIndex(), 0);
    // The defaults are shown.
    EXPECT_TRUE(CheckBox(d, "OnlineCheckForMail").isChecked());
    EXPECT_EQ(Field(d, "OnlineMinsToCheck").text(), "10");
    EXPECT_FALSE(CheckBox(d, "OfflineCheckForMail").isChecked());
    EXPECT_EQ(Field(d, "MSecAsRead").text(), "5000");
    EXPECT_EQ(Get<QPlainTextEdit>(d, "ReplyHeader").toPlainText(), "At [senddate], you wrote:");

    Combo(d, "CommAtStartup").setCurrentIndex(2);
    Field(d, "OnlineMinsToCheck").setText("25");
    CheckBox(d, "OfflineCheckForMail").setChecked(true);
    Field(d, "OfflineMinsToCheck").setText("");  // does not parse: 0
    CheckBox(d, "OfflineAutoServerImages").setChecked(true);
    CheckBox(d, "ShowBCC").setChecked(true);
    Combo(d, "DefFormat").setCurrentIndex(2);
    Field(d, "DefFontSize").setText("");  // does not parse: 10
    Combo(d, "DefAccount").setCurrentIndex(1);
    // The surrounding spaces are trimmed on save, giving "/home/ann/att".
    Field(d, "DirLaunchAtt").setText("  /home/ann/att  ");
    CheckBox(d, "PlaySound").setChecked(true);
    Field(d, "SoundFile").setText("/tmp/ding.wav");
    // The plain "\n" is stored as "\r\n", both in the setting and in Reply.txt.
    Get<QPlainTextEdit>(d, "ReplyHeader").setPlainText("On [senddate]\n[From] wrote:");
    CheckBox(d, "ForwardUseIndent").setChecked(false);
    CheckBox(d, "RemoveAfterDays").setChecked(false);
    Field(d, "Days").setText("0");       // clamped to 1
    Field(d, "RowCount").setText("80");  // clamped to 50
    Combo(d, "ThreadDetectLevel").setCurrentIndex(1);
    Field(d, "MSecInPreview").setText("");  // keeps 200
    Field(d, "MSecAsRead").setText("750");
    Field(d, "TipDays").setText("");  // keeps 3
    CheckBox(d, "ShowGlobe").setChecked(false);
    CheckBox(d, "MinimizeToTray").setChecked(true);
    Field(d, "AppTitle").setText("  Home ");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_GE(applied, 1);  // the check timer follows the profiles at once
    EXPECT_EQ(cfg.Caption(), "Velmor Home");
  }
  // The block has closed, so the dialog and the first TCfg are gone; only what was saved remains.
  TCfg back(dir.Path());
  back.Load();
  EXPECT_EQ(back.CommAtStartup, 2);
  EXPECT_EQ(back.Online.MinsToCheck(), 25);
  EXPECT_TRUE(back.Offline.CheckForMail());
  EXPECT_EQ(back.Offline.MinsToCheck(), 0);
  EXPECT_TRUE(back.Offline.AutoServerImages);
  EXPECT_TRUE(back.EMailGUI.ShowBCC);
  EXPECT_EQ(back.EMailGUI.DefFormat, 2);
  EXPECT_EQ(back.EMailGUI.DefFontSize, 10);
  EXPECT_EQ(back.EMailGUI.DefAccount, "Work");
  EXPECT_EQ(back.EMailGUI.DirLaunchAtt, "/home/ann/att");
  EXPECT_TRUE(back.DeskTop.PlaySound);
  EXPECT_EQ(back.DeskTop.SoundFile, "/tmp/ding.wav");
  EXPECT_EQ(back.Reply.Header, "On [senddate]\r\n[From] wrote:");
  EXPECT_EQ(ReadAll(dir.File("Reply.txt")), "On [senddate]\r\n[From] wrote:");
  EXPECT_FALSE(back.Forward.UseIndent);
  EXPECT_EQ(back.Forward.Indent, ">");  // no control: kept
  EXPECT_EQ(back.Forward.MaxLen, 73);
  EXPECT_FALSE(back.RR.RemoveAfterDays);
  EXPECT_EQ(back.RR.Days, 1);
  EXPECT_EQ(back.RR.RowCount, 50);
  EXPECT_EQ(back.GUI.ThreadDetectLevel, 1);
  EXPECT_EQ(back.GUI.MSecInPreview, 200);
  EXPECT_EQ(back.GUI.MSecAsRead, 750);
  EXPECT_EQ(back.GUI.TipDays, 3);
  EXPECT_FALSE(back.GUI.ShowGlobe);
  EXPECT_TRUE(back.DeskTop.MinimizeToTray);
  EXPECT_EQ(back.DeskTop.AppTitle, "Home");
}

// The file is saved once first so its exact bytes exist to compare at the end. The loop runs once
// with reject() and once with a real Escape key press, and each run edits three controls that must
// not reach the settings.
TEST_F(PrefsDialogTest, CancelAndEscapeChangeNothing) {
  TCfg cfg(dir.Path());
  cfg.Load();
  cfg.Save();
  const std::string before = ReadAll(cfg.FileName());
  for (bool escape : {false, true}) {
    ui::prefs::TfrmConfig d(cfg, {});
    bool saved = false;
    // Records any save attempt; neither way of cancelling may call it.
    d.SaveSettings = [&] { saved = true; };
    d.show();
    Field(d, "OnlineMinsToCheck").setText("99");
    CheckBox(d, "ShowGlobe").setChecked(false);
    Field(d, "AppTitle").setText("Changed");
    if (escape)
      QTest::keyClick(&d, Qt::Key_Escape);
    else
      d.reject();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(saved);
    EXPECT_EQ(cfg.Online.MinsToCheck(), 10);
    EXPECT_TRUE(cfg.GUI.ShowGlobe);
    EXPECT_EQ(cfg.DeskTop.AppTitle, "");
  }
  EXPECT_EQ(ReadAll(cfg.FileName()), before);
}

// The first save throws: its message reaches ShowError unchanged, markup included, and the dialog
// stays open. Once the save succeeds, the same Return press accepts.
TEST_F(PrefsDialogTest, EnterAcceptsAndAFailedSaveKeepsTheDialogOpen) {
  TCfg cfg(dir.Path());
  cfg.Load();
  ui::prefs::TfrmConfig d(cfg, {});
  QString error;
  d.ShowError = [&](const QString& text) { error = text; };
  d.SaveSettings = [] { throw std::runtime_error("disk <b>full</b>"); };
  d.show();
  // Return is typed into a line edit on the last page, so acceptance comes through the default
  // button rather than a direct accept() call.
  d.Pages().setCurrentIndex(4);
  Field(d, "AppTitle").setFocus();
  // OK is the one default button.
  for (QPushButton* b : d.findChildren<QPushButton*>()) EXPECT_EQ(b->isDefault(), b->text() == "&OK");
  QTest::keyClick(&Field(d, "AppTitle"), Qt::Key_Return);
  EXPECT_EQ(error, "disk <b>full</b>");
  EXPECT_TRUE(d.isVisible());
  d.SaveSettings = [] {};
  QTest::keyClick(&Field(d, "AppTitle"), Qt::Key_Return);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Each rule pairs a check box with the field it enables. Clicking twice returns the box to its
// starting state, and the field must match after each click.
TEST_F(PrefsDialogTest, FieldsFollowTheirCheckBoxesAndTakeOnlyDigits) {
  TCfg cfg(dir.Path());
  cfg.Load();
  ui::prefs::TfrmConfig d(cfg, {});
  // The default account is hidden without accounts.
  EXPECT_TRUE(Combo(d, "DefAccount").isHidden());
  const struct {
    const char* check;
    const char* field;
  } rules[] = {{"OnlineCheckForMail", "OnlineMinsToCheck"},
               {"OfflineCheckForMail", "OfflineMinsToCheck"},
               {"RemoveAfterDays", "Days"},
               {"PlaySound", "SoundFile"}};
  for (const auto& r : rules) {
    SCOPED_TRACE(r.check);
    QCheckBox& c = CheckBox(d, r.check);
    EXPECT_EQ(Field(d, r.field).isEnabled(), c.isChecked());
    c.click();
    EXPECT_EQ(Field(d, r.field).isEnabled(), c.isChecked());
    c.click();
    EXPECT_EQ(Field(d, r.field).isEnabled(), c.isChecked());
  }
  CheckBox(d, "PlaySound").setChecked(false);
  // With sound off, the button that picks a sound file is disabled as well.
  EXPECT_FALSE(d.findChild<QWidget*>("SelectSound")->isEnabled());

  // Each number field caps its length at the given digit count, and its validator rejects a letter
  // or a minus sign outright.
  const struct {
    const char* field;
    int digits;
  } limits[] = {{"OnlineMinsToCheck", 4}, {"MSecInPreview", 4}, {"MSecAsRead", 5},
                {"Days", 3},              {"RowCount", 2},      {"TipDays", 2}};
  for (const auto& l : limits) {
    SCOPED_TRACE(l.field);
    QLineEdit& e = Field(d, l.field);
    EXPECT_EQ(e.maxLength(), l.digits);
    QString text = "12a";
    int pos = 0;
    EXPECT_EQ(e.validator()->validate(text, pos), QValidator::Invalid);
    text = "-1";
    EXPECT_EQ(e.validator()->validate(text, pos), QValidator::Invalid);
  }
}

// CloseEditors is consulted only when the mail layout style changed. A false answer stores
// nothing; a true answer lets the same dialog accept and store the new style.
TEST_F(PrefsDialogTest, ChangedWindowLayoutAsksToCloseTheEditorsFirst) {
  TCfg cfg(dir.Path());
  cfg.Load();
  ui::prefs::TfrmConfig d(cfg, {});
  bool allowClose = false;
  int asked = 0;
  d.CloseEditors = [&] {
    ++asked;
    return allowClose;
  };
  d.SaveSettings = [] {};
  d.accept();  // layout unchanged: nothing to close
  EXPECT_EQ(asked, 0);
  ui::prefs::TfrmConfig d2(cfg, {});
  // Both dialogs share one lambda, so the count covers every question asked by either dialog.
  d2.CloseEditors = d.CloseEditors;
  d2.SaveSettings = [] {};
  Combo(d2, "EMailShowStyle").setCurrentIndex(2);
  d2.accept();  // an editor stays open: nothing stored
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(cfg.EMailGUI.ShowStyle, 0);
  allowClose = true;
  d2.accept();
  EXPECT_EQ(cfg.EMailGUI.ShowStyle, 2);
  EXPECT_TRUE(d2.EMailLayoutChanged());
  EXPECT_FALSE(d2.ContactLayoutChanged());
}

// Runs on the store fixture so a full main window can be built with its signals.
class PrefsMenuTest : public UiStoreFixture {};

TEST_F(PrefsMenuTest, ConfirmedPreferencesTakeEffectInTheWindow) {
  TTempDir dir;
  TCfg cfg(dir.Path());
  cfg.Load();
  // The window gets the settings object, so its Preferences entry can open the dialog and save to
  // this directory.
  ui::TMainWindow window(Signals(), nullptr, &cfg);
  auto* menu = window.findChild<ui::prefs::TConfigureMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(window.Action("Preferences").text(), "&Preferences...");
  EXPECT_EQ(window.Action("ChangePassword").text(), "&Change password...");
  EXPECT_EQ(window.Action("Users").text(), "&Users...");
  auto* bar = window.findChild<QToolBar*>("MailToolBar");
  ASSERT_NE(bar, nullptr);
  QAction& globe = window.Action("OnlineMode");
  ASSERT_TRUE(bar->actions().contains(&globe));
  // Kept so the test can show that exactly two actions leave the tool bar.
  const qsizetype tools = bar->actions().size();
  // Exec stands in for running the dialog: it edits three controls and accepts synchronously, then
  // returns the result as a modal run would.
  menu->Exec = [](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("AppTitle")->setText("Home");
    dialog.findChild<QCheckBox*>("ShowGlobe")->setChecked(false);
    dialog.findChild<QLineEdit*>("MSecInPreview")->setText("900");
    dialog.accept();
    return dialog.result();
  };
  window.Action("Preferences").trigger();
  EXPECT_EQ(window.windowTitle(), "Velmor Home");
  EXPECT_EQ(window.Preview().Settings().msecInPreview, 900);
  // The globe and its separator leave the tool bar; the menu keeps the entry.
  EXPECT_FALSE(bar->actions().contains(&globe));
  EXPECT_EQ(bar->actions().size(), tools - 2);
  EXPECT_TRUE(globe.isVisible());
  // A fresh load proves that the accepted title was written to the file.
  TCfg back(dir.Path());
  back.Load();
  EXPECT_EQ(back.DeskTop.AppTitle, "Home");
}

TEST_F(PrefsMenuTest, ChangePasswordIsOffWhenTheStoreTakesNoPassword) {
  // The test store opens with a fixed key, not through a password source.
  // (The change in the running window: StoreReopenTest.)
  ui::TMainWindow window(Signals());
  EXPECT_FALSE(window.Action("ChangePassword").isEnabled());
  // Calling the handler directly while the entry is off still leaves the store open.
  window.findChild<ui::prefs::TConfigureMenu*>()->ChangePassword();
  EXPECT_TRUE(Dbi().IsOpen());
}

TEST_F(PrefsMenuTest, UsersEntryFollowsTheRightToEditUsers) {
  // The current user is saved and restored at the end, so the rights changed here do not carry
  // into later tests.
  const TCurrentUser saved = CurrentUser();
  ui::TMainWindow window(Signals());
  QMenu& menu = window.findChild<ui::prefs::TConfigureMenu*>()->Menu();
  // No settings object was given to this window, so Preferences stays disabled.
  EXPECT_FALSE(window.Action("Preferences").isEnabled());  // no settings given
  for (bool may : {false, true}) {
    TCurrentUser user = saved;
    user.canEditUser = may;
    SetCurrentUser(user);
    // The Users entry's visibility is checked after the menu's aboutToShow signal, which is
    // emitted by hand here.
    emit menu.aboutToShow();
    EXPECT_EQ(window.Action("Users").isVisible(), may);
  }
  SetCurrentUser(saved);
}

}  // namespace
}  // namespace velmor::test
