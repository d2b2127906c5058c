// The accounts dialog on a real store: an account entered in the dialog is
// saved in the account record's stored format and comes back unchanged in a
// new dialog and on a connection of its own; deleting, reordering, cancelling,
// the enabling rules of the password boxes, and that editing keeps the queue
// of an account in memory.
#include "UiStoreFixture.h"

#include "comm/Account.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/comm/AccountsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace velmor::test {
namespace {

using ui::comm::TAccountsDialog;

class CommAccountsDialogTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
    DeclareAccountCommFields(Table());
    // Each test starts without accounts.
    for (Table().First(); !Table().Eof();) Table().Delete();
    writer = std::make_unique<TGuiAccountWriter>(gui, Table());
    accounts = std::make_unique<TAccountList>(*writer);
    accounts->ReloadAccounts(Table(), true);
  }
  static TMTable& Table() { return *Dbi().Main.tblEMailAccounts; }

  // The rows as a restarted program reads them: a table of its own.
  static std::vector<TAccountSettings> StoredRows() {
    TMTable t(Db(), TStoreFile::Support, rtAccount, rtAccount);
    DeclareAccountCommFields(t);
    t.Open();
    std::vector<TAccountSettings> out;
    for (; !t.Eof(); t.Next()) out.push_back(ReadAccountSettings(t));
    return out;
  }
  template <class W>
  static W* Field(TAccountsDialog& d, const char* name) {
    auto* w = d.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void Type(TAccountsDialog& d, const char* name, const QString& text) {
    QLineEdit* e = Field<QLineEdit>(d, name);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  static TAccountSettings Named(const std::string& name) {
    TAccountSettings s;
    s.RealName = name;
    s.EMailAccount = name + "@example.org";
    return s;
  }
  static void AddRow(const TAccountSettings& s, int64_t sortOrder) {
    TAccountSettings row = s;
    row.SortOrder = sortOrder;
    Table().Insert();
    WriteAccountSettings(Table(), row);
    Table().Post();
  }

  ui::TQtGuiDispatcher gui;
  std::unique_ptr<TGuiAccountWriter> writer;
  std::unique_ptr<TAccountList> accounts;
};

TEST_F(CommAccountsDialogTest, AccountEnteredIsStoredAndComesBack) {
  {
    TAccountsDialog d(Table(), *accounts);
    d.AddAccount();
    Type(d, "RealName", "Ann & Co <work>");
    Type(d, "EMailAccount", "ann@example.org");
    Type(d, "POP3Server", "pop.example.org");
    Type(d, "POP3Port", "995");
    Type(d, "POP3UserName", "ann");
    Type(d, "POP3Password", "s3cret pw");
    Type(d, "MaxDownloadSize", "12x");  // not a whole number: no limit
    Field<QCheckBox>(d, "LeaveMsgsOnServer")->click();
    Type(d, "SMTPServer", "smtp.example.org");
    Type(d, "SMTPUserName", "ann-smtp");
    Type(d, "SMTPPassword", "other");
    Field<QCheckBox>(d, "CheckBeforeSend")->click();
    Field<QComboBox>(d, "POP3Security")->setCurrentIndex(1);  // implicit
    Field<QComboBox>(d, "SMTPSecurity")->setCurrentIndex(2);  // STARTTLS
    Type(d, "CAFile", "/etc/ssl/own-ca.pem");
    Type(d, "SMTPFingerprint", "AB:CD:EF");
    EXPECT_EQ(Field<QLineEdit>(d, "POP3Password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Field<QLineEdit>(d, "SMTPPassword")->echoMode(), QLineEdit::Password);
    d.Save();
  }
  const std::vector<TAccountSettings> stored = StoredRows();
  ASSERT_EQ(stored.size(), 1u);
  const TAccountSettings& s = stored[0];
  EXPECT_EQ(s.RealName, "Ann & Co <work>");
  EXPECT_EQ(s.EMailAccount, "ann@example.org");
  EXPECT_EQ(s.POP3Server, "pop.example.org");
  EXPECT_EQ(s.POP3Port, "995");
  EXPECT_EQ(s.POP3UserName, "ann");
  EXPECT_EQ(s.POP3Password, "s3cret pw");
  EXPECT_EQ(s.MaxDownloadSize, 0);
  EXPECT_TRUE(s.LeaveMsgsOnServer);
  EXPECT_TRUE(s.DeleteAfterRemove);  // a new account's defaults
  EXPECT_TRUE(s.DisableAPOPAuth);
  EXPECT_FALSE(s.NoAutoComm);
  EXPECT_EQ(s.SMTPServer, "smtp.example.org");
  EXPECT_EQ(s.SMTPUserName, "ann-smtp");
  EXPECT_EQ(s.SMTPPassword, "other");
  EXPECT_TRUE(s.CheckBeforeSend);
  EXPECT_EQ(s.POP3Security, TSecurity::Implicit);
  EXPECT_EQ(s.SMTPSecurity, TSecurity::StartTls);
  EXPECT_EQ(s.CAFile, "/etc/ssl/own-ca.pem");
  EXPECT_EQ(s.SMTPFingerprint, "AB:CD:EF");
  EXPECT_EQ(s.SortOrder, 1);
  // The account list follows the saved rows.
  ASSERT_EQ(accounts->Accounts().size(), 1u);
  EXPECT_EQ(accounts->Accounts()[0]->Settings().POP3Server, "pop.example.org");

  // A new dialog shows what was stored; a number typed is kept as its value.
  TAccountsDialog again(Table(), *accounts);
  ASSERT_EQ(again.Rows().size(), 1u);
  EXPECT_EQ(Field<QLineEdit>(again, "RealName")->text(), QStringLiteral("Ann & Co <work>"));
  EXPECT_EQ(Field<QComboBox>(again, "POP3Security")->currentIndex(), 1);
  EXPECT_EQ(Field<QLineEdit>(again, "POP3Password")->text(), QStringLiteral("s3cret pw"));
  Type(again, "MaxDownloadSize", "250");
  again.Save();
  EXPECT_EQ(StoredRows()[0].MaxDownloadSize, 250);
  EXPECT_EQ(StoredRows().size(), 1u);  // saved twice: edited, not added again
}

TEST_F(CommAccountsDialogTest, DeleteAndReorderKeepQueuesInMemory) {
  AddRow(Named("a"), 3);
  AddRow(Named("b"), 2);
  AddRow(Named("c"), 1);
  accounts->ReloadAccounts(Table(), true);
  TAccountPtr a = accounts->Find("a");
  ASSERT_TRUE(a);
  a->QueueMail(4711);

  TAccountsDialog d(Table(), *accounts);
  ASSERT_EQ(d.Rows().size(), 3u);
  EXPECT_EQ(d.Rows()[0].RealName, "a");
  d.SelectRow(2);
  d.MoveCurrent(-1);
  d.MoveCurrent(-1);  // c a b
  d.SelectRow(2);
  d.DeleteCurrent();  // c a
  EXPECT_EQ(StoredRows().size(), 3u);  // nothing written before saving
  d.Save();

  const std::vector<TAccountSettings> stored = StoredRows();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].RealName, "c");
  EXPECT_EQ(stored[0].SortOrder, 2);
  EXPECT_EQ(stored[1].RealName, "a");
  EXPECT_EQ(stored[1].SortOrder, 1);
  const std::vector<TAccountPtr> list = accounts->Accounts();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->Settings().RealName, "c");
  EXPECT_EQ(list[1], a);  // the same object: its queue survived the editing
  EXPECT_EQ(list[1]->EMailsToSend().IndexOf(4711), 0);
}

TEST_F(CommAccountsDialogTest, CancelWritesNothing) {
  AddRow(Named("kept"), 1);
  {
    TAccountsDialog d(Table(), *accounts);
    Type(d, "RealName", "changed");
    d.AddAccount();
    d.reject();
  }
  const std::vector<TAccountSettings> stored = StoredRows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].RealName, "kept");
}

TEST_F(CommAccountsDialogTest, PasswordBoxesFollowTheirSwitches) {
  TAccountsDialog d(Table(), *accounts);
  d.AddAccount();
  auto* pop3Password = Field<QLineEdit>(d, "POP3Password");
  auto* smtpPassword = Field<QLineEdit>(d, "SMTPPassword");
  auto* smtpAsk = Field<QCheckBox>(d, "SMTPAskPassword");
  auto* deleteAfter = Field<QCheckBox>(d, "DeleteAfterRemove");
  EXPECT_TRUE(pop3Password->isEnabled());
  Field<QCheckBox>(d, "POP3AskPassword")->click();
  EXPECT_FALSE(pop3Password->isEnabled());
  // Without an SMTP user name the POP3 credentials serve: no SMTP password.
  EXPECT_FALSE(smtpAsk->isEnabled());
  EXPECT_FALSE(smtpPassword->isEnabled());
  Type(d, "SMTPUserName", "u");
  EXPECT_TRUE(smtpAsk->isEnabled());
  EXPECT_TRUE(smtpPassword->isEnabled());
  smtpAsk->click();
  EXPECT_FALSE(smtpPassword->isEnabled());
  EXPECT_FALSE(deleteAfter->isEnabled());
  Field<QCheckBox>(d, "LeaveMsgsOnServer")->click();
  EXPECT_TRUE(deleteAfter->isEnabled());
}

}  // namespace
}  // namespace velmor::test
