// Mail sending against the scripted SMTP server: refused recipients, mail
// without recipients, retries that compose the header afresh, the send
// batch (drafts, mail gone), moving sent mail, and the composed header lines.
#include "SenderScript.h"
#include "TransmitterFixture.h"

#include "comm/SmtpSender.h"

namespace velmor::test {
namespace {

// SetUp points smtpFactory at transports that all share the one smtp script, so refusals and
// accepted messages carry across every send in a test.
class SenderTest : public TransmitterFixture {
protected:
  void SetUp() override {
    TransmitterFixture::SetUp();
    smtp = std::make_shared<TSmtpScript>();
    smtpFactory = [this](const std::atomic<bool>* cancel) { return std::make_unique<TSmtpScriptTransport>(smtp, cancel); };
  }
  TAccountPtr SmtpAccount(const std::string& name, const std::string& realName = "Ann Sender") {
    TAccountSettings s;
    s.RealName = realName;
    s.EMailAccount = name + "@example.org";
    s.SMTPServer = "smtp.test";
    s.SMTPSecurity = TSecurity::None;
    return AddAccount(s);
  }
  void Send(const TAccountPtr& a) { RunJob(a, true, false); }
  // Reads the Unsend field of the mail with this key; the EXPECT reports a key that is no longer
  // in the table.
  bool Unsend(int64_t key) {
    EXPECT_TRUE(Dbi().TblEMail.Locate(key));
    return Dbi().TblEMail.FieldByName(fld::Unsend).AsBoolean();
  }
  // Counts the lines that start with prefix, so "From:" also counts "From: Ann Sender <...>".
  static int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  std::shared_ptr<TSmtpScript> smtp;
};

TEST_F(SenderTest, RefusedRecipientsAreReportedAndTheOthersGetTheMail) {
  TAccountPtr a = SmtpAccount("rcpt");
  smtp->refused = {"gone@example.org"};
  // The refused address first in one mail and last in the other.
  const int64_t k1 = QueueMail(*a, folder, "gone@example.org, ok@example.org", "first refused");
  const int64_t k2 = QueueMail(*a, folder, "ok@example.org; gone@example.org", "last refused");
  Send(a);
  EXPECT_EQ(sentCounts.Sent, 2);
  ASSERT_EQ(smtp->accepted.size(), 2u);
  EXPECT_EQ(smtp->accepted[1].to, std::vector<std::string>{"ok@example.org"});
  EXPECT_FALSE(Unsend(k1));
  EXPECT_FALSE(Unsend(k2));
  EXPECT_TRUE(a->EMailsToSend().Items().empty());
  // One notice per mail names the refused address, yet both mails count as sent and leave the
  // queue.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].error.Kind, kNoticeSmtp);
  EXPECT_NE(reports[0].text.find("gone@example.org was refused"), std::string::npos) << reports[0].text;
}

TEST_F(SenderTest, MailWithoutAcceptedRecipientIsAnErrorAndStaysQueued) {
  TAccountPtr a = SmtpAccount("none");
  smtp->refused = {"x@example.org"};
  const int64_t refusedAll = QueueMail(*a, folder, "x@example.org", "all refused");
  const int64_t noRecipient = QueueMail(*a, folder, "", "nobody");
  const int64_t fine = QueueMail(*a, folder, "y@example.org", "fine");
  Send(a);
  EXPECT_EQ(sentCounts.Sent, 1);
  EXPECT_EQ(sentCounts.Failed, 2);
  EXPECT_TRUE(Unsend(refusedAll));
  EXPECT_TRUE(Unsend(noRecipient));
  EXPECT_FALSE(Unsend(fine));
  // The mails still to send keep their queued order, both in memory and in the stored EMailsToSend
  // blob.
  EXPECT_EQ(a->EMailsToSend().Items(), (std::vector<int64_t>{refusedAll, noRecipient}));
  EXPECT_EQ(LoadKeysFromStream(StoredBlob(a->RecKey(), fld::EMailsToSend)),
            (std::vector<int64_t>{refusedAll, noRecipient}));
  ASSERT_EQ(reports.size(), 2u);
  // A 550 to a mail's only recipient is reported with this text.
  EXPECT_EQ(reports[0].text, "Relays not allowed for your account");
  EXPECT_NE(reports[1].text.find("has no recipient"), std::string::npos) << reports[1].text;
}

TEST_F(SenderTest, ARetryComposesTheHeaderAfreshFromTheStoredMail) {
  TAccountPtr a = SmtpAccount("retry");
  const int64_t key = QueueMail(*a, folder, "to@example.org", "retry me");
  // The stored header holds a reply's own field and a composed block left by
  // an older version: only the former goes out.
  ASSERT_TRUE(Dbi().TblEMail.Locate(key));
  Dbi().TblEMail.Edit();
  Dbi().TblEMail.FieldByName(fld::Header).SetAsString(
      "In-Reply-To: <orig@example.org>\r\nFrom: Old <old@example.org>\r\nMessage-ID: <old@x>\r\n");
  Dbi().TblEMail.Post();
  // The first DATA gets 554, so the first Send leaves the mail queued; the second Send is the
  // retry that must rebuild the header.
  smtp->refuseDataTimes = 1;
  Send(a);
  EXPECT_EQ(sentCounts.Sent, 0);
  EXPECT_TRUE(Unsend(key));
  Send(a);
  EXPECT_EQ(sentCounts.Sent, 1);
  ASSERT_EQ(smtp->accepted.size(), 1u);
  const std::vector<std::string>& lines = smtp->accepted[0].lines;
  // The stale From and Message-ID in the stored header are replaced, so each appears once, while
  // In-Reply-To is carried over.
  EXPECT_EQ(Count(lines, "From:"), 1);
  EXPECT_EQ(Count(lines, "From: Ann Sender <retry@example.org>"), 1);
  EXPECT_EQ(Count(lines, "Message-ID:"), 1);
  EXPECT_EQ(Count(lines, "In-Reply-To: <orig@example.org>"), 1);
  EXPECT_EQ(Count(lines, "MIME-Version:"), 1);
  // The stored header is the composed one, once.
  ASSERT_TRUE(Dbi().TblEMail.Locate(key));
  const TStringList stored = SplitLines(Dbi().TblEMail.FieldByName(fld::Header).AsString());
  EXPECT_EQ(Count(stored, "From:"), 1);
  EXPECT_NE(Dbi().TblEMail.FieldByName(fld::SendDateTime).AsFloat(), 0);
}

TEST_F(SenderTest, BatchKeepsDraftsDropsGoneMailAndMovesSentMail) {
  TAccountPtr a = SmtpAccount("batch");
  const int64_t target = NewFolder("sent");
  TMTable& folders = *Dbi().Main.tblAllFolders;
  ASSERT_TRUE(folders.Locate(folder));
  folders.Edit();
  folders.FieldByName(fld::MoveSendMail).SetAsBoolean(true);
  folders.FieldByName(fld::MoveToFolder).SetAsInteger(target);
  folders.Post();
  const int64_t draft = QueueMail(*a, folder, "d@example.org", "draft", true);
  const int64_t gone = QueueMail(*a, folder, "g@example.org", "gone");
  const int64_t sent = QueueMail(*a, folder, "s@example.org", "sent");
  ASSERT_TRUE(Dbi().TblEMail.Locate(gone));
  // The mail is removed from the table after it was queued, so the batch meets a key with no row.
  Dbi().TblEMail.Delete();
  Send(a);
  EXPECT_EQ(sentCounts.Sent, 1);
  // Only the draft stays queued: the sent mail leaves the queue and the deleted one is dropped.
  EXPECT_EQ(a->EMailsToSend().Items(), std::vector<int64_t>{draft});
  ASSERT_TRUE(Dbi().TblEMail.Locate(sent));
  EXPECT_EQ(Dbi().TblEMail.GetFolderKey(), target);
  EXPECT_TRUE(Unsend(draft));
}

TEST(SenderCompose, HeaderFieldsFoldAndEmptyFieldsMakeNoLine) {
  TStringList h;
  const std::string subject =
      "A subject of about one hundred characters that has to be folded before a blank somewhere";
  AppendHeaderField(h, "Subject", subject);
  // The subject is folded at a blank: the first line is at most 72 characters, the second starts
  // with the blank, and joining them gives the unfolded field.
  ASSERT_EQ(h.size(), 2u);
  EXPECT_LE(h[0].size(), 72u);
  EXPECT_EQ(h[1][0], ' ');
  EXPECT_EQ(h[0] + h[1], "Subject: " + subject);
  AppendHeaderField(h, "cc", "  ");
  AppendHeaderField(h, "x-priority", "");
  // Blank and empty values add no line, so h still holds just the two subject lines.
  EXPECT_EQ(h.size(), 2u);
  AppendHeaderField(h, "To", "a@b\r\nBcc: injected@x");  // no header can be added through a value
  // CR LF inside a value becomes two spaces, so the Bcc text stays in the To line: "a@b\r\nBcc:
  // ..." gives "a@b  Bcc: ...".
  EXPECT_EQ(h.back(), "To: a@b  Bcc: injected@x");
  AppendHeaderField(h, "Subject", "=?UTF-8?B?w6k=?=\r\n =?UTF-8?B?w6k=?=");  // folded encoded words
  // A value already folded as CR LF plus blank keeps its fold; the continuation is the last line.
  EXPECT_EQ(h.back(), " =?UTF-8?B?w6k=?=");
  EXPECT_EQ(MailRecipients("A <a@x.org>, b@x.org", "B@X.org", "a@X.ORG; c@x.org"),
            (std::vector<std::string>{"a@x.org", "b@x.org", "c@x.org"}));
}

TEST_F(SenderTest, FromWithoutDisplayNameIsTheBareAddress) {
  TAccountPtr a = SmtpAccount("bare", "");
  QueueMail(*a, folder, "to@example.org", "bare from");
  Send(a);
  ASSERT_EQ(smtp->accepted.size(), 1u);
  // With an empty real name the From line is the bare address, and the envelope sender is that
  // same address.
  EXPECT_EQ(Count(smtp->accepted[0].lines, "From: bare@example.org"), 1);
  // Empty cc and x-priority fields produce no header line.
  EXPECT_EQ(Count(smtp->accepted[0].lines, "cc:"), 0);
  EXPECT_EQ(Count(smtp->accepted[0].lines, "x-priority:"), 0);
  EXPECT_EQ(smtp->accepted[0].from, "bare@example.org");
}

}  // namespace
}  // namespace velmor::test
