// Writing mail in the editor against the real Postfix and Dovecot (started
// by scripts/servers, gated like the other server tests): a new mail with an
// attachment and a signature is saved and, with "SendAfterSave" on, sent at
// once; it arrives intact, is fetched back into the In folder, and a forward
// of it carries the attachment's bytes through the servers again.
#include "UiStoreFixture.h"

#include "support/ServerFixture.h"

#include "app/Cfg.h"
#include "comm/Account.h"
#include "message/AttachmentItems.h"
#include "message/MailBody.h"
#include "platform/Files.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/comm/CommController.h"
#include "ui/editor/ContactsEditBox.h"
#include "ui/editor/EditController.h"
#include "ui/editor/MailEdit.h"

#include <QAction>

#include <gmock/gmock.h>

#include <chrono>

namespace velmor::test {
namespace {

using ::testing::HasSubstr;
using ui::comm::TCommController;
using ui::editor::TfrmMailEdit;

// Scans the rows and returns 0 when no subject matches; ProcessUntil below reads 0 as "not arrived
// yet".
int64_t KeyWithSubject(const ui::TMailListModel& m, const QString& subject) {
  for (int r = 0; r < m.rowCount(); ++r) {
    const QModelIndex i = m.index(r, ui::TMailListModel::SubjectColumn);
    if (i.data().toString() == subject) return m.KeyOf(i);
  }
  return 0;
}

class EditorServersTest : public UiStoreFixture {};

TEST_F(EditorServersTest, WrittenMailIsSentFetchedAndForwardedIntact) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
  VELMOR_USE_MAIL_SERVERS(servers);
  // The mailbox is emptied so that WaitForMessages counts only the mail written by this test.
  servers.ClearMailbox();
  TMTable& accounts = *Dbi().Main.tblEMailAccounts;
  DeclareAccountCommFields(accounts);
  // The loop has no step, so it ends only once each Delete has moved the table on to Eof.
  for (accounts.First(); !accounts.Eof();) accounts.Delete();

  ui::TMainWindow window(Signals());
  auto* ctl = window.findChild<TCommController*>();
  QStringList errors;
  ctl->ShowErrorBox = [&](const QString& text) { errors << text; };
  // With SendAfterSave on, SaveRecord below also sends the mail, so no separate send action is
  // needed.
  ctl->Cfg().CurrentCommProfile().SendAfterSave = true;
  ctl->Cfg().CurrentCommProfile().ShowProgress = false;
  ctl->Cfg().EMailGUI.ShowStyle = 0;
  TAccountSettings s;
  s.RealName = "Editor Test";
  s.EMailAccount = servers.user + "@localhost";
  s.POP3Server = servers.TlsHost();
  s.POP3Port = std::to_string(servers.pop3Port);
  s.POP3UserName = servers.user;
  s.POP3Password = servers.password;
  s.SMTPServer = servers.TlsHost();
  s.SMTPPort = std::to_string(servers.smtpPort);
  s.CAFile = servers.caFile;
  accounts.Insert();
  WriteAccountSettings(accounts, s);
  accounts.Post();
  ctl->Accounts().ReloadAccounts(ctl->AccountTable(), false);
  ASSERT_EQ(ctl->Accounts().Accounts().size(), 1u);

  const std::string dir = Dbi().DTMain.Directory();
  MakeDirectories(dir + "/Sigs", 0700);
  // The file name "Loop" is what SetSignature("Loop") selects; its "-- " line and body text are
  // what the sent mail is searched for.
  WriteWholeFileAtomic(dir + "/Sigs/Loop.txt", "-- \r\nSent by the loop\r\n", 0600);
  const std::string file = dir + "/../loop-data.bin";
  std::string bytes;
  // Seven has no common factor with 256, so the first 256 bytes take every value once; for example
  // i = 37 gives 259 % 256 = 3.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7 % 256);
  WriteWholeFileAtomic(file, bytes, 0600);

  const std::string subject =
      "Editor loop " + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  TfrmMailEdit* e = window.MailEditors().NewRecord(
      kInFolderKey, {servers.user + "@localhost", "", "", subject, "Written in the editor.", {file}});
  ASSERT_NE(e, nullptr);
  e->SetSignature("Loop");
  ASSERT_TRUE(e->SaveRecord());
  // Waits up to 60 seconds for the controller to finish the save-triggered send.
  ASSERT_TRUE(ProcessUntil([&] { return ctl->Idle(); }, 60000));
  const std::vector<std::string> sent = servers.WaitForMessages(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0], HasSubstr(subject));
  EXPECT_THAT(sent[0], HasSubstr("Written in the editor."));
  EXPECT_THAT(sent[0], HasSubstr("Sent by the loop"));
  EXPECT_THAT(sent[0], HasSubstr("loop-data.bin"));
  e->close();

  // Fetched back into the In folder.
  window.SelectFolder(kInFolderKey);
  window.Action("CheckSend").trigger();
  ASSERT_TRUE(ProcessUntil([&] { return ctl->Idle(); }, 60000));
  const QString q = QString::fromStdString(subject);
  int64_t received = 0;
  // The lambda stores the key it finds, so received holds it once the wait succeeds.
  ASSERT_TRUE(ProcessUntil([&] { return (received = KeyWithSubject(window.MailModel(), q)) != 0; }, 20000));
  TMTable& atts = *Dbi().Main.tblAttachments;
  const auto items = LoadAttachmentItems(atts, received, true);
  ASSERT_EQ(items.size(), 1u);
  // The fetched attachment must match the 3000 written bytes exactly, not just by name.
  EXPECT_EQ(AttachmentBytes(atts, received, items[0].attachKey), bytes);

  // Forwarded to the same mailbox: the attachment goes along.
  TfrmMailEdit* f = window.MailEditors().Forward(received, kInFolderKey);
  ASSERT_NE(f, nullptr);
  f->ToBox().setText(QString::fromStdString(servers.user + "@localhost"));
  ASSERT_TRUE(f->SaveRecord());
  ASSERT_TRUE(ProcessUntil([&] { return ctl->Idle(); }, 60000));
  // The fetch removed the first copy from the server: the forward is alone.
  const std::vector<std::string> now = servers.WaitForMessages(1);
  ASSERT_EQ(now.size(), 1u);
  // The forward's subject is the original subject with "Fwd:" directly in front of it.
  EXPECT_THAT(now[0], HasSubstr("Fwd:" + subject));
  EXPECT_THAT(now[0], HasSubstr("loop-data.bin"));

  // Enriched and HTML mail leave with their own content types.
  for (int format : {mfEnriched, mfHtml}) {
    // The default format is set only for the duration of NewRecord and reset to 0 at once, so
    // later editors start in the default format again.
    ctl->Cfg().EMailGUI.DefFormat = format;
    TfrmMailEdit* r = window.MailEditors().NewRecord(
        kInFolderKey, {servers.user + "@localhost", "", "", subject + " f" + std::to_string(format), "", {}});
    ctl->Cfg().EMailGUI.DefFormat = 0;
    ASSERT_NE(r, nullptr);
    // The same HTML goes into the body in both formats; on sending, the bold becomes each format's
    // own markup.
    r->Body().setHtml("<p>Some <b>bold</b> words</p>");
    ASSERT_TRUE(r->SaveRecord());
    ASSERT_TRUE(ProcessUntil([&] { return ctl->Idle(); }, 60000));
    r->close();
  }
  // The forward has not been fetched, so it is still on the server alongside the two new mails:
  // three in all.
  const std::vector<std::string> all = servers.WaitForMessages(3);
  ASSERT_EQ(all.size(), 3u);
  int enriched = 0, html = 0;
  for (const std::string& m : all) {
    if (m.find("text/enriched") != std::string::npos && m.find("<Bold>bold</Bold>") != std::string::npos) ++enriched;
    if (m.find("text/html") != std::string::npos && m.find("font-weight:bold") != std::string::npos) ++html;
  }
  EXPECT_EQ(enriched, 1);
  // On failure, all three messages are printed to show which format went wrong.
  EXPECT_EQ(html, 1) << all[0] << all[1] << all[2];
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

}  // namespace
}  // namespace velmor::test
