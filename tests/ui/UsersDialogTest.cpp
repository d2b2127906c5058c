// The users dialog on a Users.ini in a temporary users directory: adding and
// removing users round trip through the file, the mandatory fields and the
// last user who may edit users are kept, and a removed user's data stays.
#include "UiStoreFixture.h"

#include "app/Users.h"
#include "ui/prefs/UsersDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

namespace velmor::test {
namespace {

class UsersDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    usersDir = tmp.Path() + "/";
    current = {{}, tmp.Path() + "/Data/", true, true};
  }
  void Answer(ui::prefs::TFrmUsers& d) {
    d.ShowError = [this](const QString& text) { errors << text; };
    d.Confirm = [this](const QString& q) {
      questions << q;
      return yes;
    };
  }

  TTempDir tmp;
  std::string usersDir;
  TCurrentUser current;
  QStringList errors, questions;
  bool yes = true;
};

TEST_F(UsersDialogTest, AddedAndRemovedUsersRoundTripThroughUsersIni) {
  {
    ui::prefs::TFrmUsers d(usersDir, current);
    Answer(d);
    EXPECT_EQ(d.windowTitle(), "Configure Users");
    ASSERT_EQ(d.List().topLevelItemCount(), 1);
    EXPECT_EQ(d.List().topLevelItem(0)->text(0), "[Default]");
    EXPECT_EQ(d.List().topLevelItem(0)->text(2), "T");
    EXPECT_FALSE(d.DeleteButton().isEnabled());  // the only row
    // Enter accepts: OK is the one default button.
    for (QPushButton* b : d.findChildren<QPushButton*>()) EXPECT_EQ(b->isDefault(), b->text() == "&OK");

    d.AddUser();
    ASSERT_EQ(d.List().topLevelItemCount(), 2);
    EXPECT_EQ(d.Name().text(), "New user");
    EXPECT_TRUE(d.DeleteButton().isEnabled());
    // The data directory follows the typed name, without unsafe characters.
    d.Name().clear();
    QTest::keyClicks(&d.Name(), "Bo/b");
    EXPECT_EQ(d.DataDir().text().toStdString(), *NewUserDataDir(usersDir, "Bo/b"));
    d.Name().setText("<b>Bob</b>");
    d.CanEditEMail().setChecked(false);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
  }
  std::vector<TUser> users = ReadUsers(usersDir);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].name, "[Default]");
  EXPECT_EQ(users[1].name, "<b>Bob</b>");
  EXPECT_FALSE(users[1].canEditEMail);
  const std::string bobData = users[1].dataDir + "/Velmor.ini";
  std::filesystem::create_directories(users[1].dataDir);
  std::ofstream(bobData) << "[Conf]\n";

  {
    ui::prefs::TFrmUsers d(usersDir, current);
    Answer(d);
    ASSERT_EQ(d.List().topLevelItemCount(), 2);
    EXPECT_EQ(d.List().topLevelItem(1)->text(0), "<b>Bob</b>");  // plain text
    EXPECT_EQ(d.List().topLevelItem(1)->text(3), "F");
    d.List().setCurrentItem(d.List().topLevelItem(1));
    yes = false;
    d.DeleteUser();
    EXPECT_EQ(d.List().topLevelItemCount(), 2);
    yes = true;
    d.DeleteUser();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith("Are you sure you want to remove the user \"<b>Bob</b>\" from your system ?"));
    EXPECT_EQ(d.List().topLevelItemCount(), 1);
    EXPECT_FALSE(d.DeleteButton().isEnabled());
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  users = ReadUsers(usersDir);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].name, "[Default]");
  // The removed user's data is never deleted.
  EXPECT_TRUE(std::filesystem::exists(bobData));
}

TEST_F(UsersDialogTest, EmptyFieldsAndNoUserEditorAreRefused) {
  ui::prefs::TFrmUsers d(usersDir, current);
  Answer(d);
  // An empty name keeps the row and the selection; no row is added.
  d.Name().setText("  ");
  d.AddUser();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.back(), "A Username is mandatory.");
  EXPECT_EQ(d.List().topLevelItemCount(), 1);
  d.Name().setText("Ann");
  d.DataDir().setText(" ");
  d.accept();
  EXPECT_EQ(errors.back(), "A Data directory is mandatory.");
  EXPECT_NE(d.result(), QDialog::Accepted);
  d.DataDir().setText(QString::fromStdString(current.dataDir));
  // Moving the selection away from a row with an empty field is refused too.
  d.AddUser();
  d.Name().clear();
  d.List().setCurrentItem(d.List().topLevelItem(0));
  EXPECT_EQ(d.List().currentItem(), d.List().topLevelItem(1));
  d.Name().setText("Carl");
  d.DataDir().setText("carl");
  d.List().setCurrentItem(d.List().topLevelItem(0));
  EXPECT_EQ(d.List().currentItem(), d.List().topLevelItem(0));
  // Nobody may edit users: refused, and nothing is written.
  d.CanEditUser().setChecked(false);
  d.List().setCurrentItem(d.List().topLevelItem(1));
  d.CanEditUser().setChecked(false);
  const qsizetype before = errors.size();
  d.accept();
  ASSERT_EQ(errors.size(), before + 1);
  EXPECT_EQ(errors.back(), "At least one user should be able to edit users.");
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_TRUE(ReadUsers(usersDir).empty());
}

}  // namespace
}  // namespace velmor::test
