// Check and send from the main window against the real Dovecot and Postfix
// (started by scripts/servers, gated like the tests of tests/comm): a mail
// queued through an account is sent by the window's check-and-send command,
// delivered by Postfix into the mailbox Dovecot serves, fetched by the next
// check-and-send with the password asked through the prompt, filed, and
// shown by the mail list of the In folder; the progress window logs both
// sessions.
#include "UiStoreFixture.h"

// The real-server fixture of tests/comm, built into this program as well.
#include "support/ServerFixture.h"

#include "comm/AccountOutbox.h"
#include "store/MTable.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/comm/CommController.h"
#include "ui/comm/CommProgressWindow.h"

#include <QAction>

#include <chrono>

namespace velmor::test {
namespace {

using ui::comm::TCommController;

class CommServersTest : public UiStoreFixture {
protected:
  // The rows of the mail list (tops and answers) with this subject.
  static int RowsWithSubject(const QAbstractItemModel& m, const QString& subject, const QModelIndex& parent = {}) {
    int n = 0;
    for (int r = 0; r < m.rowCount(parent); ++r) {
      const QModelIndex i = m.index(r, ui::TMailListModel::SubjectColumn, parent);
      if (i.data().toString() == subject) ++n;
      n += RowsWithSubject(m, subject, m.index(r, 0, parent));
    }
    return n;
  }
};

TEST_F(CommServersTest, CheckAndSendDeliversIntoTheInboxList) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
  VELMOR_USE_MAIL_SERVERS(servers);
  servers.ClearMailbox();

  TMTable& accounts = *Dbi().Main.tblEMailAccounts;
  DeclareAccountCommFields(accounts);
  for (accounts.First(); !accounts.Eof();) accounts.Delete();

  ui::TMainWindow window(Signals());
  auto* ctl = window.findChild<TCommController*>();
  ASSERT_NE(ctl, nullptr);
  QStringList errors;
  ctl->ShowErrorBox = [&](const QString& text) { errors << text; };
  std::vector<std::pair<std::string, std::string>> prompts;
  ctl->AskPassword = [&](const std::string& server, const std::string& user) -> std::optional<std::string> {
    prompts.emplace_back(server, user);
    return servers.password;
  };

  // The account asks for its password; SMTP logs in with the POP3 one.
  TAccountSettings s;
  s.RealName = "Window Test";
  s.EMailAccount = servers.user + "@localhost";
  s.POP3Server = servers.TlsHost();
  s.POP3Port = std::to_string(servers.pop3Port);
  s.POP3UserName = servers.user;
  s.POP3AskPassword = true;
  s.SMTPServer = servers.TlsHost();
  s.SMTPPort = std::to_string(servers.smtpPort);
  s.CAFile = servers.caFile;  // TLS required: STLS and STARTTLS, checked against the test CA
  accounts.Insert();
  WriteAccountSettings(accounts, s);
  accounts.Post();
  ctl->Accounts().ReloadAccounts(ctl->AccountTable(), false);
  ASSERT_EQ(ctl->Accounts().Accounts().size(), 1u);
  TAccountPtr account = ctl->Accounts().Accounts()[0];

  const std::string subject =
      "Window loop " + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  TOutgoingMail m;
  m.Folder = NewFolder("Written");
  m.To = servers.user + "@localhost";
  m.Subject = subject;
  m.Text = "Sent from the main window.\r\n";
  StoreMailToSend(Dbi().TblEMail, *Dbi().Main.tblAttachments, *account, m);
  ASSERT_EQ(account->EMailsToSend().Count(), 1);

  window.SelectFolder(kInFolderKey);
  auto checkAndSend = [&] {
    window.Action("CheckSend").trigger();  // F5
    ASSERT_TRUE(ProcessUntil([&] { return ctl->Idle(); }, 60000));
    Settle();
  };
  checkAndSend();
  EXPECT_EQ(account->EMailsToSend().Count(), 0);  // sent
  ASSERT_EQ(servers.WaitForMessages(1).size(), 1u);

  checkAndSend();  // fetches what Postfix delivered
  const QString q = QString::fromStdString(subject);
  EXPECT_TRUE(ProcessUntil([&] { return RowsWithSubject(window.MailModel(), q) == 1; }, 20000));
  EXPECT_EQ(window.CurrentFolder(), kInFolderKey);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts[0], std::make_pair(servers.TlsHost(), servers.user));
  const QStringList log = ctl->ProgressWindow().LogLines();
  EXPECT_TRUE(log.contains("  Processing localhost (POP3)")) << log.join("\n").toStdString();
  EXPECT_TRUE(log.last().startsWith("Communication ended at "));
  EXPECT_EQ(ctl->ProgressWindow().HostText(), "There is currently no communication in progress");
}

TEST_F(CommServersTest, WrongPasswordShowsThePlainErrorOfAManualRun) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
  VELMOR_USE_MAIL_SERVERS(servers);
  TMTable& accounts = *Dbi().Main.tblEMailAccounts;
  DeclareAccountCommFields(accounts);
  for (accounts.First(); !accounts.Eof();) accounts.Delete();

  ui::TMainWindow window(Signals());
  auto* ctl = window.findChild<TCommController*>();
  QStringList errors;
  ctl->ShowErrorBox = [&](const QString& text) { errors << text; };
  TAccountSettings s;
  s.RealName = "Wrong";
  s.EMailAccount = servers.user + "@localhost";
  s.POP3Server = servers.TlsHost();
  s.POP3Port = std::to_string(servers.pop3Port);
  s.POP3UserName = servers.user;
  s.POP3Password = "not-the-password";
  s.CAFile = servers.caFile;
  accounts.Insert();
  WriteAccountSettings(accounts, s);
  accounts.Post();
  ctl->Accounts().ReloadAccounts(ctl->AccountTable(), false);

  window.Action("CheckOnly").trigger();
  ASSERT_TRUE(ProcessUntil([&] { return ctl->Idle(); }, 60000));
  ASSERT_TRUE(ProcessUntil([&] { return !errors.isEmpty(); }, 5000));
  EXPECT_EQ(errors[0], "The following error occured while processing communications:\n"
                       "Username or password incorrect.");
  EXPECT_EQ(ctl->StatusText(), "Error : Username or password incorrect");
  for (const QString& line : ctl->ProgressWindow().LogLines()) EXPECT_FALSE(line.contains("not-the-password"));
}

}  // namespace
}  // namespace velmor::test
