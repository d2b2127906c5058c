// The change-password dialog on a real (closed) store with the process's
// kind of password source: the old password is checked, the new one entered
// twice, and afterwards only the new password opens the store. The dialog in
// the running window: StoreReopenTest.
#include "PasswordChange.h"

#include "app/StorePassword.h"
#include "ui/prefs/ChangePasswordDialog.h"

#include <QLineEdit>
#include <QPushButton>

namespace velmor::test {
namespace {

class ChangePasswordDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    data = tmp.Path() + "/data";
    TFixedKeyProvider none(MakeStoreKey(""));
    CreateStoreTables(data, none);
  }
  void TearDown() override { Settle(); }

  // Fills the three fields, presses OK; the message shown.
  QString Change(TStorePasswordSource& source, const char* current, const char* fresh, const char* repeated,
                 bool* accepted = nullptr) {
    ui::prefs::TChangePasswordDialog d(data, source);
    const QString shown = ChangeIn(d, current, fresh, repeated);
    if (accepted) *accepted = d.result() == QDialog::Accepted;
    return shown;
  }

  TTempDir tmp;
  std::string data;
  ui::TQtGuiDispatcher gui;
  TMDataCenter center{gui};
  TRRSettings rr;
};

TEST_F(ChangePasswordDialogTest, OnlyTheNewPasswordOpensTheStoreAfterOk) {
  // The dialog works on the closed store (its caller closes it).
  TStorePasswordSource source;
  ui::prefs::TChangePasswordDialog d(data, source);
  for (QLineEdit* e : {&d.Current(), &d.NewPassword(), &d.Repeated()}) {
    EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    EXPECT_EQ(e->maxLength(), 30);
  }
  for (QPushButton* b : d.findChildren<QPushButton*>()) EXPECT_EQ(b->isDefault(), b->text() == "&OK");

  bool accepted = true;
  EXPECT_EQ(Change(source, "", "Secret", "other", &accepted), "The new password you entered twice does not match.");
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(StoreOpensWith(data, ""));

  EXPECT_EQ(Change(source, "", " Secret", "SECRET ", &accepted), "The password has been changed.");
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(source.HasRememberedPassword());

  // The old (empty) password is now wrong; nothing changes.
  EXPECT_EQ(Change(source, "", "x", "x", &accepted),
            "The current password you supplied is not correct. \r\nThe password is not changed.");
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(StoreOpensWith(data, ""));
  EXPECT_TRUE(StoreOpensWith(data, "SECRET"));
}

}  // namespace
}  // namespace velmor::test
