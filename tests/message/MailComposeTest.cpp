// Answers to a stored mail (recipients, subject, template, quoted body,
// attachments taken over) and saving a mail written in the editor.
#include "MailSessionFixture.h"

#include "mime/Addresses.h"
#include "message/AttachmentItems.h"
#include "message/MailBody.h"
#include "message/MailEditSave.h"
#include "message/ReplyBuilder.h"
#include "platform/Files.h"
#include "store/StoreDb.h"
#include "store/StoreSchema.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(AnswerTemplate, PlaceholdersAnyCaseAndEmptyFieldsTakeTheirBlanks) {
  TSourceMail src;
  src.sender = "Ann <ann@example.org>";
  src.receiver = "me@example.org";
  src.subject = "Plan";
  const struct {
    std::string tmpl, want;
  } cases[] = {
      {"At [senddate], you wrote:", "At 2024-03-01 09:05, you wrote:"},
      {"From: [FROM]\r\nCC: [Cc]\r\nSubject: [subject]", "From: Ann <ann@example.org>\r\nCC:\r\nSubject: Plan"},
      {"[to] and  [bcc]!", "me@example.org and!"},
      {"[unknown] [to", "[unknown] [to"},
  };
  // The date passed in fills [senddate]. The CC field of src is never set, which is why [Cc] is
  // blank.
  for (const auto& c : cases) EXPECT_EQ(FillAnswerTemplate(c.tmpl, src, "2024-03-01 09:05"), c.want) << c.tmpl;
}

TEST(ReplyToAll, LeavesOutOwnAddressesAndPrefersReplyTo) {
  TSourceMail src;
  src.sender = "Ann <ann@example.org>";
  src.receiver = "Me <ME@example.ORG>; bob@example.org, \"Carl\" <carl@example.org>; Nameless";
  EXPECT_EQ(ReplyToAllRecipients(src, {" me@example.org "}),
            "\"Ann\" <ann@example.org>;\"\" <bob@example.org>;\"Carl\" <carl@example.org>");
  // A Reply-To header takes the sender's place. Carl is left out here because he is listed as an
  // own address.
  src.header = "Reply-To: List <list@example.org>\r\nSubject: x\r\n";
  EXPECT_EQ(ReplyToAllRecipients(src, {"me@example.org", "carl@example.org"}),
            "\"List\" <list@example.org>;\"\" <bob@example.org>");
  // A name with quotes, separators and brackets stays one name of one recipient.
  src.header.clear();
  // After unescaping, the name itself holds quotes, angle brackets and a semicolon. Parsing the
  // output again must still give one recipient with that exact name.
  src.sender = "\"Eve\\\" <evil@example.net>; \\\"x\" <eve@example.org>";
  src.receiver.clear();
  const std::string to = ReplyToAllRecipients(src, {});
  const std::vector<TAddressEntry> read = ParseAddressList(to);
  ASSERT_EQ(read.size(), 1u) << to;
  EXPECT_EQ(read[0].address, "eve@example.org");
  EXPECT_EQ(read[0].name, "Eve\" <evil@example.net>; \"x");
}

// Forty bold words converted to flowed text must wrap so no line exceeds 70 characters, not
// counting CR LF. All markup must be gone and the first and last word must remain.
TEST(MailBody, HtmlSwitchedToTextWrapsAtSeventyAndKeepsTheWords) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "<b>word" + std::to_string(i) + "</b> ";
  body::Document doc;
  LoadMailBody(doc, "<p>" + words + "</p>", mfHtml, {});
  const std::string text = WriteMailBody(doc, mfFlowed);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // The last line may have no CR LF, so the end of the text closes it.
    if (end == std::string::npos) end = text.size();
    EXPECT_LE(end - start, 70u);
    start = end + 2;
  }
  EXPECT_THAT(text, HasSubstr("word0"));
  EXPECT_THAT(text, HasSubstr("word39"));
  EXPECT_EQ(text.find('<'), std::string::npos);
  // And back: the text read as flowed text is one paragraph of the same words.
  body::Document back;
  LoadMailBody(back, text, mfFlowed, {});
  ASSERT_FALSE(back.ParagraphTexts().empty());
  EXPECT_THAT(back.ParagraphTexts()[0], HasSubstr("word0 word1"));
}

class MailComposeTest : public MailSessionFixture {
protected:
  TMTable& Atts() { return *Dbi().Main.tblAttachments; }
  // Inserts a received mail with fixed sender, receivers, CC, subject and priority 1. The header,
  // text and format are the caller's. It returns the new record's key.
  int64_t AddSource(int64_t folder, const std::string& header, const std::string& text, int format = 0) {
    TMDataSet& m = Mails();
    m.Insert();
    m.SetFolderKey(folder);
    m.FieldByName(fld::Sender).SetAsString("Ann <ann@example.org>");
    m.FieldByName(fld::Receiver).SetAsString("me@example.org; Bob <bob@example.org>");
    m.FieldByName(fld::CC).SetAsString("cc@example.org");
    m.FieldByName(fld::Subject).SetAsString("Plan");
    m.FieldByName(fld::Header).SetAsString(header);
    m.FieldByName(fld::Text).SetAsString(text);
    m.FieldByName(fld::Format).SetAsInteger(format);
    m.FieldByName(fld::Priority).SetAsInteger(1);
    m.FieldByName(fld::Received).SetAsBoolean(true);
    m.Post();
    return m.GetRecKey();
  }
  // The content ID is always empty. The path is stored only for records whose bytes sit in a file.
  void AddAtt(int64_t msg, int64_t attachKey, const std::string& name, const std::string& data, int status,
              const std::string& path = {}) {
    TMTable& a = Atts();
    a.Insert();
    a.FieldByName(fld::MsgKey).SetAsInteger(msg);
    a.FieldByName(fld::AttachKey).SetAsInteger(attachKey);
    a.FieldByName(fld::ContentID).SetAsString("");
    a.FieldByName(fld::FileName).SetAsString(name);
    a.FieldByName(fld::Flags).SetAsInteger(0);
    a.FieldByName(fld::Status).SetAsInteger(status);
    a.FieldByName(fld::FullPath).SetAsString(path);
    a.FieldByName(fld::Stream).SetAsVariant(TValue::Blob(data));
    a.Post();
  }
  // Locate uses EXPECT, not ASSERT, so a missing key records a failure and the mail set's current
  // record is read anyway.
  TSourceMail Source(int64_t key) {
    EXPECT_TRUE(Mails().Locate(key));
    return ReadSourceMail(Mails());
  }
};

TEST_F(MailComposeTest, ReplyQuotesTheBodyBelowTheTemplate) {
  const int64_t folder = NewFolder("Reply");
  const int64_t key = AddSource(folder, "Message-ID: <id1@example.org>\r\n", "Line one\r\n> older\r\n");
  // The template has no BCC placeholder. The source has no send date, so "[senddate]" and its
  // leading space vanish, giving "At, you wrote:".
  TAnswerTemplate t{true, true, "At [senddate], you wrote:"};
  TAnswer a = ComposeAnswer(TAnswerKind::Reply, Source(key), Atts(), {"me@example.org"}, t, {});
  EXPECT_EQ(a.to, "Ann <ann@example.org>");
  // The "Re:" prefix is added with no space. In-Reply-To is copied from the source's Message-ID.
  EXPECT_EQ(a.subject, "Re:Plan");
  EXPECT_EQ(a.header, "In-Reply-To: <id1@example.org>");
  EXPECT_EQ(a.accountAddress, "me@example.org");
  // The source's priority 1 is not carried into a reply.
  EXPECT_EQ(a.priority, 0);
  // Two empty paragraphs come before the template line. Each source line gets a ">" prefix, so ">
  // older" becomes ">> older".
  EXPECT_THAT(a.body.ParagraphTexts(), ElementsAre("", "", "At, you wrote:", ">Line one", ">> older"));
  // Without indent and header: the text unchanged.
  TAnswer plain = ComposeAnswer(TAnswerKind::Reply, Source(key), Atts(), {}, {false, false, ""}, {}, "x@example.org");
  EXPECT_EQ(plain.to, "x@example.org");
  EXPECT_THAT(plain.body.ParagraphTexts(), ElementsAre("Line one", "> older"));

  // Own addresses are matched without regard to case. The source's CC is kept as it is.
  TAnswer all = ComposeAnswer(TAnswerKind::ReplyToAll, Source(key), Atts(), {"ME@example.org"}, t, {});
  EXPECT_EQ(all.to, "\"Ann\" <ann@example.org>;\"Bob\" <bob@example.org>");
  EXPECT_EQ(all.cc, "cc@example.org");
}

// One attachment has its bytes in the store. The other, with status asFileOnly, has an empty blob
// and a path to a file. Forwarding must carry both over with the right bytes.
TEST_F(MailComposeTest, ForwardTakesOverAttachmentsWhoseBytesLiveOnlyInAFile) {
  const int64_t folder = NewFolder("Forward");
  const int64_t key = AddSource(folder, "", "Body", mfPlain);
  const std::string path = Tmp().Path() + "/moved.bin";
  WriteWholeFileAtomic(path, "bytes on disk", 0600);
  AddAtt(key, 0, "stream.txt", "in the store", asInStream);
  AddAtt(key, 1, "moved.bin", "", asFileOnly, path);
  TAnswer a = ComposeAnswer(TAnswerKind::Forward, Source(key), Atts(), {}, {true, true, "[subject]"}, {});
  // A forward gets "Fwd:", keeps priority 1 and leaves the recipient empty.
  EXPECT_EQ(a.subject, "Fwd:Plan");
  EXPECT_EQ(a.priority, 1);
  EXPECT_EQ(a.to, "");
  ASSERT_EQ(a.attachments.size(), 2u);

  TEditedMail m;
  m.folder = folder;
  m.parent = key;
  m.to = "dan@example.org";
  m.subject = a.subject;
  for (const TTakenAttachment& t : a.attachments)
    m.attachments.push_back({t.fileName, t.contentId, {}, t.msgKey, t.attachKey});
  int64_t saved = 0;
  ASSERT_EQ(SaveEditedMail(Mails(), Atts(), saved, m, false), TEditSaveResult::Saved);
  EXPECT_EQ(AttachmentBytes(Atts(), saved, 0), "in the store");
  // For the asFileOnly record, the bytes come from the file, because its stored blob is empty.
  EXPECT_EQ(AttachmentBytes(Atts(), saved, 1), "bytes on disk");  // read from the file, not empty
  ASSERT_TRUE(Mails().Locate(saved));
  EXPECT_EQ(Mails().GetParentKey(), key);
  // The saved mail links to the forwarded source as its parent and is flagged as not yet sent.
  EXPECT_TRUE(Mails().FieldByName(fld::Unsend).AsBoolean());
}

// The first save gives an empty mail and its key. Two records are then added directly, and a
// second save must give the new file a key past the highest one stored.
TEST_F(MailComposeTest, NewAttachmentsGetKeysAboveEveryStoredOne) {
  const int64_t folder = NewFolder("Keys");
  const std::string file = Tmp().Path() + "/added.txt";
  WriteWholeFileAtomic(file, "added", 0600);
  TEditedMail m;
  m.folder = folder;
  m.to = "x@example.org";
  int64_t key = 0;
  ASSERT_EQ(SaveEditedMail(Mails(), Atts(), key, m, false), TEditSaveResult::Saved);
  // A vCard the editor's list leaves out holds key 0 and another record key 1.
  AddAtt(key, 0, "card.vcf", "BEGIN:VCARD", asInStream);
  AddAtt(key, 1, "kept.txt", "kept", asInStream);
  // "kept.txt" refers to the stored record with attach key 1. "added.txt" gives only a path, so
  // its bytes are read from the file when saving.
  m.attachments = {{"kept.txt", "", "", 0, 0, 1}, {"added.txt", "", file}};
  // The vCard is listed as kept, too (the editor keeps what it does not show).
  m.attachments.push_back({"card.vcf", "", "", 0, 0, 0});
  ASSERT_EQ(SaveEditedMail(Mails(), Atts(), key, m, false), TEditSaveResult::Saved);
  std::vector<std::pair<int64_t, std::string>> got;
  for (const TAttachmentItem& i : LoadAttachmentItems(Atts(), key, true))
    got.emplace_back(i.attachKey, *AttachmentBytes(Atts(), key, i.attachKey));
  // The stored records keep keys 0 and 1 and their bytes. The new file gets key 2.
  EXPECT_THAT(got, ElementsAre(std::make_pair(int64_t{0}, std::string("BEGIN:VCARD")),
                               std::make_pair(int64_t{1}, std::string("kept")),
                               std::make_pair(int64_t{2}, std::string("added"))));
  // AttOnlyOnDisk keeps a path, not the data.
  m.attachments.push_back({"ref.txt", "", file});
  // The last argument true stores the new file as a reference with its path, not as copied bytes.
  // The other three records are kept.
  ASSERT_EQ(SaveEditedMail(Mails(), Atts(), key, m, true), TEditSaveResult::Saved);
  auto items = LoadAttachmentItems(Atts(), key, true);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[3].status, asFileReference);
  EXPECT_EQ(items[3].fullPath, file);
}

// "Insert by reference" for one file, the usual insert for another, in one
// mail with AttOnlyOnDisk off: the first keeps only its path (status 4) and
// is read from the file when sent, the second is copied into the store.
TEST_F(MailComposeTest, OneFileByReferenceAndOneByValueInTheSameMail) {
  const int64_t folder = NewFolder("ByReference");
  const std::string ref = Tmp().Path() + "/linked.txt";
  const std::string copied = Tmp().Path() + "/copied.txt";
  WriteWholeFileAtomic(ref, "linked, first version", 0600);
  WriteWholeFileAtomic(copied, "copied when saved", 0600);
  TEditedMail m;
  m.folder = folder;
  m.to = "x@example.org";
  // byReference makes this file a path-only record even though the save below passes false.
  TEditAttachment byRef{"linked.txt", "", ref};
  byRef.byReference = true;
  m.attachments = {byRef, {"copied.txt", "", copied}};
  int64_t key = 0;
  ASSERT_EQ(SaveEditedMail(Mails(), Atts(), key, m, false), TEditSaveResult::Saved);
  // Reopened: the records as saved; saving again writes no new ones.
  const auto items = LoadAttachmentItems(Atts(), key, true);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].status, asFileReference);
  EXPECT_EQ(items[0].fullPath, ref);
  EXPECT_EQ(items[1].status, asInStream);
  EXPECT_EQ(items[1].fullPath, "");
  // The second save lists both entries by their stored attach keys, so it must keep the two
  // records rather than add copies.
  m.attachments = {{"linked.txt", "", "", 0, 0, items[0].attachKey}, {"copied.txt", "", "", 0, 0, items[1].attachKey}};
  ASSERT_EQ(SaveEditedMail(Mails(), Atts(), key, m, false), TEditSaveResult::Saved);
  ASSERT_EQ(LoadAttachmentItems(Atts(), key, true).size(), 2u);
  // What sending reads: the linked file as it is then, the copy as saved.
  WriteWholeFileAtomic(ref, "linked, edited later", 0600);
  WriteWholeFileAtomic(copied, "changed on disk", 0600);
  // The reference is read from the file as it is now. The copied record still holds the bytes from
  // saving.
  EXPECT_EQ(AttachmentBytes(Atts(), key, items[0].attachKey), "linked, edited later");
  EXPECT_EQ(AttachmentBytes(Atts(), key, items[1].attachKey), "copied when saved");
}

// A mail flagged as sent must not be overwritten, and an unknown key is reported as Gone. Saving a
// new mail whose attachment file cannot be read throws and leaves no mail record behind.
TEST_F(MailComposeTest, SavingOverAGoneOrSentMailWritesNothing) {
  const int64_t folder = NewFolder("Gone");
  TEditedMail m;
  m.folder = folder;
  m.to = "x@example.org";
  m.subject = "first";
  int64_t key = 0;
  ASSERT_EQ(SaveEditedMail(Mails(), Atts(), key, m, false), TEditSaveResult::Saved);
  ASSERT_TRUE(Mails().Locate(key));
  Mails().Edit();
  // Clearing Unsend marks the mail as sent for SaveEditedMail.
  Mails().FieldByName(fld::Unsend).SetAsBoolean(false);
  Mails().Post();
  m.subject = "second";
  EXPECT_EQ(SaveEditedMail(Mails(), Atts(), key, m, false), TEditSaveResult::AlreadySent);
  ASSERT_TRUE(Mails().Locate(key));
  EXPECT_EQ(Mails().FieldByName(fld::Subject).AsString(), "first");
  int64_t gone = 999999;
  // Key 999999 is never created in this suite, so SaveEditedMail finds no record for it.
  EXPECT_EQ(SaveEditedMail(Mails(), Atts(), gone, m, false), TEditSaveResult::Gone);
  // An unreadable file stores nothing at all.
  TEditedMail bad = m;
  bad.attachments = {{"missing", "", Tmp().Path() + "/missing"}};
  auto mailCount = [] {
    // Counts the rows of the mail table through SQL, qualified by its schema name. This sees the
    // store itself, not the state of the mail set.
    TStoreStatement st(Db(), std::string("SELECT COUNT(*) FROM ") + StoreSchemaName(TStoreFile::Mail) + "." +
                                 StoreTableName(TStoreFile::Mail));
    st.Step();
    return st.Int(0);
  };
  const int64_t before = mailCount();
  int64_t none = 0;
  EXPECT_THROW(SaveEditedMail(Mails(), Atts(), none, bad, false), std::system_error);
  // The failed save leaves the caller's key at 0.
  EXPECT_EQ(none, 0);
  EXPECT_EQ(mailCount(), before);  // the mail record went with the failed attachment
}

}  // namespace
}  // namespace velmor::test
