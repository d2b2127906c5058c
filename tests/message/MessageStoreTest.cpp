/*
 * Tests how raw messages become stored mail: how raw text is cleaned before parsing, which fields
 * and attachment records a stored mail gets, the vCard rule for the attachments flag, skipped and
 * own mail, and thread-parent searches by Message-ID and subject. Most tests store through the
 * MessageStore fixture, then read the record back with Mail, Field or Attachments. Folder unread
 * counters are read only after Pump, because the stored unread mail reaches them through
 * notifications. A failing attachment table shows that a message is stored whole or not at all,
 * while an mbox import keeps the messages stored before the failure.
 */
#include "MailSessionFixture.h"

#include "mime/Crc16.h"
#include "mime/LineText.h"
#include "mime/MailDate.h"
#include "mime/MessageImport.h"
#include "store/FolderCounters.h"
#include "store/FieldNames.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using test::MailSessionFixture;

TEST(PrepareRawMessage, HeaderOrBodyOnly) {
  // in is the raw message as lines; out is the expected result, joined the same way before
  // comparing.
  struct Case {
    TStringList in, out;
  } cases[] = {
      {{"Hello world"}, {"", "Hello world"}},
      {{"", " ", "From: a", "", "x"}, {"From: a", "", "x"}},
      {{"from ???@??? 1", "Subject: s"}, {"Subject: s"}},
      {{"", "From bob@x Mon Jan  1 00:00:00 2001", "Subject: s"}, {"Subject: s"}},
      {{"From here on I say", "bye"}, {"", "From here on I say", "bye"}},
      {{"Note: a colon first"}, {"Note: a colon first"}},
      {{}, {""}},
  };
  for (Case& c : cases) {
    // JoinLines ends every line with the separator, the last one too, so the empty case turns {}
    // into "" and expects "\n" from {""}.
    std::string text = JoinLines(c.in, "\n");
    // The first input line is streamed to name the failing case, or "<empty>" when there is none.
    EXPECT_EQ(PrepareRawMessage(text), JoinLines(c.out, "\n")) << (c.in.empty() ? "<empty>" : c.in[0]);
  }
  std::string unended = "Subject: s\n\nlast";  // a last line without its LF gets one
  EXPECT_EQ(PrepareRawMessage(unended), "Subject: s\n\nlast\n");
}

class MessageStore : public MailSessionFixture {
protected:
  // Defaults store a read, unthreaded mail with no fallback subject. The result is the new record
  // key, or -1 when the message is skipped.
  int64_t Store(TStringList lines, int64_t folder, bool tryThread = false, bool unread = false,
                std::string_view defaultSubject = "") {
    return store->StoreRawMessage(std::move(lines), folder, defaultSubject, tryThread, unread);
  }
};

TEST_F(MessageStore, FieldsOfAStoredMessage) {
  int64_t folder = NewFolder("fields");
  // The sender uses an encoded word and ends with a "(comment)". The body has an html part, an
  // image with a Content-ID and a pdf without one.
  int64_t key = Store({"From: =?utf-8?Q?J=C3=B6rg?= <jorg@example.com> (comment)",
                       "To: a@example.com",
                       "Cc: b@example.com",
                       "Subject: Report",
                       "Date: Tue, 1 Apr 2003 10:00:00 +0000",
                       "Message-ID: <m1@example.com>",
                       "X-Priority: 5",
                       "MIME-Version: 1.0",
                       "Content-Type: multipart/mixed; boundary=b",
                       "",
                       "--b",
                       "Content-Type: text/html",
                       "",
                       "<p>hi</p>",
                       "--b",
                       "Content-Type: image/png; name=one.png",
                       "Content-ID: <logo1>",
                       "Content-Transfer-Encoding: base64",
                       "",
                       "AAEC",
                       "--b",
                       "Content-Type: application/pdf; name=two.pdf",
                       "Content-Transfer-Encoding: base64",
                       "",
                       "/w==",
                       "--b--"},
                      folder, false, true);
  ASSERT_GT(key, 10);
  TMDataSet& m = Mail(key);
  EXPECT_EQ(m.GetFolderKey(), folder);
  EXPECT_EQ(m.GetParentKey(), 0);
  // The encoded word is decoded and the parenthesised comment is dropped from the stored sender.
  EXPECT_EQ(m.FieldByName(fld::Sender).AsString(), "Jörg <jorg@example.com>");
  EXPECT_EQ(m.FieldByName(fld::Receiver).AsString(), "a@example.com");
  EXPECT_EQ(m.FieldByName(fld::CC).AsString(), "b@example.com");
  EXPECT_EQ(m.FieldByName(fld::Subject).AsString(), "Report");
  EXPECT_EQ(m.FieldByName(fld::SendDateTime).AsFloat(), ParseMailDate("Tue, 1 Apr 2003 10:00:00 +0000"));
  EXPECT_GT(m.FieldByName(fld::CreateDateTime).AsFloat(), 40000);
  // Text holds only the html part, with its line end stored as CR LF. The attachment parts never
  // reach it.
  EXPECT_EQ(m.FieldByName(fld::Text).AsString(), "<p>hi</p>\r\n");
  // Header keeps the raw header lines, encoded words undecoded, each ended with CR LF. The blank
  // line that separates the header from the body is not part of it.
  EXPECT_TRUE(m.FieldByName(fld::Header).AsString().starts_with("From: =?utf-8?Q?J=C3=B6rg?= <jorg@example.com>"));
  EXPECT_TRUE(m.FieldByName(fld::Header).AsString().ends_with("boundary=b\r\n"));
  // The checksums come from the same helpers the Message-ID and subject searches use, so later
  // lookups can narrow candidates by them.
  EXPECT_EQ(m.FieldByName(fld::CRCMsgID).AsInteger(), MessageIdCrc("<m1@example.com>"));
  EXPECT_EQ(m.FieldByName(fld::CRCSubject).AsInteger(), SubjectCrc("Report"));
  EXPECT_TRUE(m.FieldByName(fld::Unread).AsBoolean());
  // Received is true because this sender is not the user's own; the own-mail test expects false.
  EXPECT_TRUE(m.FieldByName(fld::Received).AsBoolean());
  EXPECT_TRUE(m.FieldByName(fld::Attachments).AsBoolean());
  EXPECT_EQ(m.FieldByName(fld::Priority).AsInteger(), 2);
  EXPECT_EQ(m.FieldByName(fld::Format).AsInteger(), 2);
  EXPECT_EQ(m.FieldByName(fld::BCC).AsString(), "");
  // Attachments keep part order with their index. The image's ID comes from its Content-ID with
  // the third character changed, and the pdf, which has no Content-ID, takes its file name as its
  // ID.
  EXPECT_EQ(Attachments(key), (std::vector<TStoredAttachment>{{0, "lo.o1", "one.png", std::string("\0\1\2", 3), 0},
                                                               {1, "two.pdf", "two.pdf", "\xff", 0}}));
  // The unread mail reached the folder's counter through the notifications.
  Pump();
  // Only the one unread mail is counted as the folder's own.
  EXPECT_EQ(StoredFolderCounters(Db())[folder].own, 1);
}

// A message given as its text (as the mbox and file imports hand it over,
// CR LF line ends and no line end at the last line) is stored as its lines
// are: the text path interprets it in place and moves its parts into the
// records instead of copying them.
TEST_F(MessageStore, AMessageTextIsStoredAsItsLinesAre) {
  const int64_t folder = NewFolder("text");
  const TStringList lines = {"From a@b Mon Jan  1 00:00:00 2001", "Subject: Both ways", "MIME-Version: 1.0",
                             "Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Type: text/plain",
                             "", "first\r", "", "second", "--b",
                             "Content-Type: application/octet-stream; name=x.bin",
                             "Content-Transfer-Encoding: base64", "", "AAEC", "/w==", "--b--"};
  // JoinLines ends each line with CR LF. Cutting the last two bytes leaves the final line unended,
  // the way imported text arrives.
  std::string text = JoinLines(lines);
  text.resize(text.size() - 2);
  const int64_t fromLines = Store(lines, folder);
  // Same message, stored through the text path instead of the line list.
  const int64_t fromText = store->StoreRawMessageText(text, folder, "", false, false);
  ASSERT_GT(fromLines, 0);
  ASSERT_GT(fromText, 0);
  for (const char* f : {fld::Subject, fld::Text, fld::Header})
    EXPECT_EQ(Mail(fromText).FieldByName(f).AsString(), Mail(fromLines).FieldByName(f).AsString()) << f;
  EXPECT_EQ(Mail(fromText).FieldByName(fld::Text).AsString(), "first\r\n\r\nsecond\r\n");
  std::vector<TStoredAttachment> a = Attachments(fromText), b = Attachments(fromLines);
  EXPECT_EQ(a, b);
  ASSERT_EQ(a.size(), 1u);
  // Both base64 lines feed one attachment, whose data is the decoding of their joined text.
  EXPECT_EQ(a[0].data, std::string("\0\1\2\xff", 4));
}

// A mail whose only attachment is a vCard is not marked as having
// attachments (unless the setting counts vCards), as the filing of downloaded
// mail and the store's analysis decide it: an import must not leave mail the
// analysis then reports as wrong.
TEST_F(MessageStore, AVCardAloneIsNoAttachmentUnlessTheSettingSaysSo) {
  // Builds parts with only FileName set, because AttachmentsFlag is checked on names alone here.
  // The second AttachmentsFlag argument says whether vCards count.
  auto withParts = [](std::vector<std::string> names) {
    std::vector<TITMsgAttachment> parts;
    for (std::string& n : names) {
      parts.emplace_back();
      parts.back().FileName = std::move(n);
    }
    return parts;
  };
  // An empty list is false even when vCards count. A lone .vcf counts only when the setting is on.
  // Any other file beside it makes the flag true either way.
  EXPECT_FALSE(AttachmentsFlag(withParts({}), true));
  EXPECT_FALSE(AttachmentsFlag(withParts({"ann.vcf"}), false));
  EXPECT_TRUE(AttachmentsFlag(withParts({"ann.vcf"}), true));
  EXPECT_TRUE(AttachmentsFlag(withParts({"ann.VCF", "report.pdf"}), false));

  int64_t key = Store({"Subject: card", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                       "Content-Type: text/plain", "", "my card", "--b",
                       "Content-Type: text/x-vcard; name=ann.vcf",
                       "Content-Disposition: attachment; filename=ann.vcf", "", "BEGIN:VCARD", "FN:Ann", "END:VCARD", "--b--"},
                      NewFolder("cards"), false, true);
  EXPECT_FALSE(Mail(key).FieldByName(fld::Attachments).AsBoolean());
  EXPECT_EQ(Attachments(key).size(), 1u);
}

TEST_F(MessageStore, OwnMailDefaultSubjectAndSkippedMessages) {
  int64_t folder = NewFolder("own");
  // This sender is treated as the user's own, so the mail is not marked received. With no Subject
  // line, the default subject passed in fills the field.
  int64_t own = Store({"From: Me <me@EXAMPLE.org>", "", "text"}, folder, false, false, "fallback");
  EXPECT_FALSE(Mail(own).FieldByName(fld::Received).AsBoolean());
  EXPECT_EQ(Field(own, "Subject"), "fallback");
  EXPECT_FALSE(Mail(own).FieldByName(fld::Attachments).AsBoolean());

  // A message with this X-Mozilla-Status value is not stored, and StoreRawMessage returns -1 for
  // the skip.
  EXPECT_EQ(Store({"Subject: gone", "X-Mozilla-Status: 0009", "", "x"}, folder), -1);

  std::string path = Tmp().File("Hello.txt");
  test::WriteFile(path, "Hello world");
  // A plain text file has no header: Header stays empty, the text gains a CR LF, the subject is
  // the file name, and the send date is 0 because there is no Date field.
  int64_t plain = ImportTextFile(*store, path, folder);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(Field(plain, "Header"), "");
  EXPECT_EQ(Field(plain, "Text"), "Hello world\r\n");
  EXPECT_EQ(Field(plain, "Subject"), "Hello.txt");
  EXPECT_EQ(Mail(plain).FieldByName(fld::SendDateTime).AsFloat(), 0);
}

TEST_F(MessageStore, ImportingTheSameMessageTwiceThreadsTheCopy) {
  int64_t folder = NewFolder("twice");
  TStringList msg{"Message-ID: <same@x>", "Subject: Hello", "Date: 1 Apr 2003 10:00:00 +0000", "", "x"};
  // With tryThread set, the second store finds the first copy by its Message-ID in the same folder
  // and files itself under it.
  int64_t first = Store(msg, folder, true);
  int64_t second = Store(msg, folder, true);
  EXPECT_EQ(Mail(second).GetParentKey(), first);
  // Another folder does not see the first copy.
  EXPECT_EQ(Mail(Store(msg, NewFolder("other"), true)).GetParentKey(), 0);
}

TEST_F(MessageStore, ThreadParentBySubjectTakesTheLatestEarlierMail) {
  int64_t folder = NewFolder("subjects");
  auto mail = [&](const char* subject, const char* date) {
    TStringList lines{std::string("Subject: ") + subject};
    // An empty date string leaves out the Date line, which gives the one mail with no send date.
    if (*date) lines.push_back(std::string("Date: ") + date);
    lines.insert(lines.end(), {"", "x"});
    return Store(lines, folder);
  };
  mail("[list] Plan", "");                                 // no send date: never a parent
  int64_t older = mail("Plan", "1 Apr 2003 10:00:00 +0000");
  int64_t latest = mail("plan", "2 Apr 2003 10:00:00 +0000");
  mail("Plan", "2 Apr 2003 10:00:00 +0000");               // same date: the first found stays
  mail("Plan", "9 Apr 2003 10:00:00 +0000");               // after the reply's date + 1 day
  mail("Other", "1 Apr 2003 10:00:00 +0000");
  TDateTime replyDate = ParseMailDate("3 Apr 2003 09:00:00 +0000");
  // "Re: " is stripped before matching, and "plan" matches case-insensitively. The window ends one
  // day after the reply: 3 Apr 09:00 + 1 day = 4 Apr 09:00. That excludes 9 Apr, and 2 Apr 10:00
  // wins over 1 Apr as the later mail.
  EXPECT_EQ(store->FindImportThreadParent(folder, MessageIdCrc(""), SubjectCrc("Re: Plan"), replyDate, "Re: Plan", ""),
            latest);
  // Here the limit is 1 Apr 11:00 + 1 day = 2 Apr 11:00, so the 2 Apr 10:00 mail still qualifies
  // and is the latest.
  EXPECT_EQ(store->FindImportThreadParent(folder, 0, SubjectCrc("Plan"), ParseMailDate("1 Apr 2003 11:00:00 +0000"),
                                          "Plan", ""),
            latest);  // less than a day after: still counts
  EXPECT_NE(older, latest);
  // No stored subject matches, and an empty subject with zero checksums finds nothing.
  EXPECT_EQ(store->FindImportThreadParent(folder, 0, SubjectCrc("Nothing"), replyDate, "Nothing", ""), 0);
  EXPECT_EQ(store->FindImportThreadParent(folder, 0, 0, replyDate, "", ""), 0);
}

// The searches remember what they read of checksum candidates, but a
// candidate whose Message-ID changed since (through this connection or
// another one) is read again. The checksum is given, so the stored mail is a
// candidate for a Message-ID of another checksum, as in a collision.
TEST_F(MessageStore, ThreadParentSearchSeesAMessageIdChangedSinceItWasRead) {
  const int64_t folder = NewFolder("changed ids");
  const int64_t key = Store({"Message-ID: <a@x>", "Subject: s", "", "x"}, folder);
  const uint16_t crc = MessageIdCrc("<a@x>");
  // Opens the mail table on the given connection and rewrites the whole Header of the stored mail
  // to a single Message-ID line.
  auto setId = [&](TStoreDb& db, const std::string& id) {
    TMTable mail(db, TStoreFile::Mail, rtMail, rtMail);
    DeclareMailFields(mail);
    mail.OpenUnpositioned();
    ASSERT_TRUE(mail.Locate(key));
    mail.Edit();
    mail.FieldByName(fld::Header).SetAsString("Message-ID: " + id);
    mail.Post();
  };
  // The checksum of "<a@x>" makes the mail a candidate, but its stored ID differs from "<b@x>", so
  // the result is 0.
  EXPECT_EQ(store->FindByMessageId(folder, crc, "<b@x>"), 0);
  EXPECT_EQ(store->FindByMessageId(folder, crc, "<a@x>"), key);
  // The change goes through the same connection the store uses.
  setId(Db(), "<b@x>");
  EXPECT_EQ(store->FindByMessageId(folder, crc, "<b@x>"), key);
  TFixedKeyProvider keys{MakeStoreKey("")};
  // A second connection on the same data directory changes the ID without the store's connection
  // doing the write.
  TStoreDb other(Db().DataDir(), keys);
  setId(other, "<c@x>");
  // The "<b@x>" answer read earlier is no longer given; the candidate is read again.
  EXPECT_EQ(store->FindByMessageId(folder, crc, "<b@x>"), 0);
  EXPECT_EQ(store->FindByMessageId(folder, crc, "<c@x>"), key);
}

TEST_F(MessageStore, AFailedAttachmentStoresNothingOfTheMessage) {
  int64_t folder = NewFolder("atomic");
  // This attachment table is declared but never opened, so storing any attachment through it
  // throws EStoreError.
  TMTable closed(Db(), TStoreFile::Attachments, rtAttachment, rtAttachment);
  DeclareAttachmentFields(closed);
  // The failing store shares the fixture's mail record set but writes attachments to the unopened
  // table.
  TMessageStore failing(Mails(), closed, {});
  TStringList msg{"Subject: A", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                  "Content-Type: text/plain", "", "t", "--b", "Content-Type: image/png", "", "x", "--b--"};
  EXPECT_THROW(failing.StoreRawMessage(msg, folder, "", false, true), EStoreError);
  Pump();
  TStoreStatement count(Db(), "SELECT COUNT(*) FROM main.Mail WHERE Folder = ?1");
  count.Bind(1, folder);
  ASSERT_TRUE(count.Step());
  // Neither the mail row nor any part of it is kept after the throw.
  EXPECT_EQ(count.Int(0), 0);
  // No unread count reaches the folder either, even after the notifications are pumped.
  EXPECT_EQ(StoredFolderCounters(Db())[folder].own, 0);
  // The record set goes on working.
  EXPECT_GT(store->StoreRawMessage(msg, folder, "", false, true), 0);

  // In an mbox import the messages stored before the failing one stay.
  int64_t boxFolder = NewFolder("atomic box");
  // The mbox holds a plain first message, then the failing message with an image part, then a
  // third. Only "first" is expected to remain.
  std::string box = "From a@x Mon Jan  1 00:00:00 2001\nSubject: first\n\none\n\n"
                    "From a@x Mon Jan  1 00:00:00 2001\n";
  // The message lines are joined with LF, the line end the mbox file uses.
  for (const std::string& line : msg) box += line + "\n";
  box += "\nFrom a@x Mon Jan  1 00:00:00 2001\nSubject: third\n\nthree\n";
  std::string path = Tmp().File("atomic.mbox");
  test::WriteFile(path, box);
  EXPECT_THROW(ImportMboxFile(failing, path, boxFolder), EStoreError);
  Pump();
  TStoreStatement subjects(Db(), "SELECT bSubject2 FROM main.Mail WHERE Folder = ?1");
  subjects.Bind(1, boxFolder);
  ASSERT_TRUE(subjects.Step());
  EXPECT_EQ(subjects.Text(0), "first");
  EXPECT_FALSE(subjects.Step());
}

TEST_F(MessageStore, MessageListOfUnreadMailCountsInTheFolder) {
  int64_t folder = NewFolder("list");
  TStringList lines{"from ???@??? x", "Subject: A", "", "a", "from ???@??? y", "Subject: B", "", "b"};
  EXPECT_EQ(ImportMessageList(*store, lines, folder, true), 2u);
  Pump();
  EXPECT_EQ(StoredFolderCounters(Db())[folder].own, 2);
  // The stored counters must equal a fresh recount of unread mail per folder.
  EXPECT_EQ(StoredFolderCounters(Db()), CountFolderUnread(Db()));
}

}  // namespace
}  // namespace velmor
