// Choosing the user at start-up: with several users and none requested the
// "Select the user" dialog decides (Enter on a row, double click, OK on the
// focused row); Escape ends the start-up.
#include "UiStoreFixture.h"

#include "app/Users.h"
#include "ui/start/UserSelectDialog.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>

namespace velmor::test {
namespace {

class StartUserSelectTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
    locations.usersDir = tmp.Path() + "/";
    locations.dataDir = tmp.Path() + "/Data/";
    ASSERT_FALSE(SaveUsers(locations.usersDir, {{"Ann", tmp.Path() + "/ann", true, true},
                                                {"Bob", tmp.Path() + "/bob", true, false}}));
  }
  // Runs SelectUser while act drives the dialog once it shows.
  bool Select(const std::function<void(ui::TUserSelectDialog&)>& act, TCurrentUser& user) {
    QTimer::singleShot(0, [act] {
      auto* dialog = qobject_cast<ui::TUserSelectDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(*dialog);
    });
    return SelectUser(locations, ui::UserSelectChooser(), user);
  }
  TTempDir tmp;
  TLocations locations;
};

TEST_F(StartUserSelectTest, EnterOnARowChoosesThatUser) {
  TCurrentUser user;
  ASSERT_TRUE(Select(
      [](ui::TUserSelectDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Select the user");
        ASSERT_EQ(d.List().count(), 2);
        EXPECT_EQ(d.List().item(1)->text(), "Bob");
        d.List().setCurrentRow(1);
        QTest::keyClick(&d.List(), Qt::Key_Return);
      },
      user));
  EXPECT_EQ(user.name, "Bob");
  EXPECT_EQ(user.dataDir, tmp.Path() + "/bob/");
  EXPECT_FALSE(user.canEditEMail);
}

TEST_F(StartUserSelectTest, OkUsesTheFocusedRowAndEscapeCancels) {
  TCurrentUser user;
  ASSERT_TRUE(Select([](ui::TUserSelectDialog& d) { d.accept(); }, user));
  EXPECT_EQ(user.name, "Ann");
  EXPECT_FALSE(Select([](ui::TUserSelectDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, user));
}

TEST_F(StartUserSelectTest, ARequestedUserNeedsNoDialog) {
  locations.requestedUser = "BOB";
  TCurrentUser user;
  ASSERT_TRUE(SelectUser(locations, [](const std::vector<std::string>&) -> std::optional<size_t> {
    ADD_FAILURE() << "no dialog expected";
    return std::nullopt;
  }, user));
  EXPECT_EQ(user.name, "Bob");
}

}  // namespace
}  // namespace velmor::test
