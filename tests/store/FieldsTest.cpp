// Logical fields over a real store: split texts, compressed memos and
// strings, bits and bit ranges, text conversions, and what a mail takes with
// it when deleted.
#include "StoreFixture.h"

#include "store/AddInfo.h"
#include "store/FieldNames.h"
#include "store/SortKeys.h"

using namespace velmor;
using namespace velmor::test;

namespace {

// Runs each test against the fixture's mail table. Reload and Column let a test compare a logical
// field with what the file actually holds.
class FieldsTest : public StoreFixture {
protected:
  void SetUp() override {
    StoreFixture::SetUp();
    mails = MailTable();
  }
  // Posts, reopens the table and finds the record again, so values come from the file.
  void Reload(TMTable& t) {
    // Posts only while a record is being edited or inserted, since a table in Browse state has
    // nothing to post. Locate after Open then finds the same record again by its key.
    if (t.State() != TMTable::TState::Browse) t.Post();
    int64_t k = t.RecKey();
    t.Close();
    t.Open();
    ASSERT_TRUE(t.Locate(k));
  }
  // Returns the raw bytes of the named column, bypassing the logical field, so tests can see the
  // split parts and the memo marker byte.
  std::string Column(TMTable& t, const char* name) { return t.Value(t.ColumnIndex(name)).Bytes(); }

  std::unique_ptr<TMTable> mails;
};

TEST_F(FieldsTest, SplitTextKeepsTheWholeText) {
  struct Case {
    const char* field;
    const char* shortField;
    uint8_t tag;
    std::string text, shortPart, tagPart;
  };
  // 70 characters: the first 64 go to the short column and the remaining six go to AddInfo tag 2.
  const std::string s70 = std::string(64, 's') + "abcdef";
  // The 64th character is a blank. The short column ends in byte 0x01 in its place, and the
  // continuation starts at "tail" without it.
  const std::string blank64 = std::string(63, 'b') + " tail";
  // The first é straddles byte 64 yet stays in the short column, so the split counts 64 characters
  // rather than 64 bytes.
  const std::string utf8 = std::string(63, 'u') + "\xC3\xA9\xC3\xA9z";  // 63 + é | éz
  // CC and BCC keep only one character in their short column, so "ann" splits as "a" plus "nn". A
  // text that fits exactly, such as 64 e's or "b", leaves its tag empty.
  const Case cases[] = {
      {fld::Subject, fld::ShortSubject, 2, s70, std::string(64, 's'), "abcdef"},
      {fld::Subject, fld::ShortSubject, 2, blank64, std::string(63, 'b') + "\x01", "tail"},
      {fld::Subject, fld::ShortSubject, 2, utf8, std::string(63, 'u') + "\xC3\xA9", "\xC3\xA9z"},
      {fld::Subject, fld::ShortSubject, 2, std::string(64, 'e'), std::string(64, 'e'), ""},
      {fld::CC, fld::ShortCC, 3, "ann", "a", "nn"},
      {fld::BCC, fld::ShortBCC, 4, "b", "b", ""},
  };
  for (const Case& c : cases) {
    // Labels each case with its last characters (from index 60 on for long texts), so a failing
    // case can be told apart.
    SCOPED_TRACE(c.text.substr(c.text.size() > 60 ? 60 : 0));
    mails->Insert();
    mails->FieldByName(c.field).SetAsString(c.text);
    Reload(*mails);
    EXPECT_EQ(mails->FieldByName(c.field).AsString(), c.text);
    EXPECT_EQ(Column(*mails, c.shortField), c.shortPart);
    EXPECT_EQ(ReadPackedString(*mails, c.tag), c.tagPart);
  }
  // Shortening a split text removes its continuation.
  mails->Edit();
  mails->FieldByName(fld::CC).SetAsString("x");
  Reload(*mails);
  EXPECT_EQ(mails->FieldByName(fld::CC).AsString(), "x");
  EXPECT_EQ(ReadPackedString(*mails, 3), "");
}

TEST_F(FieldsTest, CompressedMemoRawBelowBlockSizeAndLimitedReads) {
  // The lengths fall on either side of 256 plus one well above it. 255 is stored raw with marker
  // byte 0, while 256 and 5000 are compressed with marker 1.
  for (size_t len : {size_t{255}, size_t{256}, size_t{5000}}) {
    std::string body;
    for (size_t i = 0; i < len; ++i) body += static_cast<char>('A' + i % 23);
    mails->Insert();
    mails->FieldByName(fld::Text).SetAsString(body);
    Reload(*mails);
    std::string stored = Column(*mails, fld::Text);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], len < 256 ? 0 : 1) << len;
    EXPECT_EQ(mails->FieldByName(fld::Text).AsString(), body);
    // SetReadLimit(100) makes AsString return only the first 100 characters of the decoded text.
    // Setting 0 lifts the limit, so the next record reads in full.
    auto& text = dynamic_cast<TAHugeStringField&>(mails->FieldByName(fld::Text));
    text.SetReadLimit(100);
    EXPECT_EQ(text.AsString(), body.substr(0, 100));
    text.SetReadLimit(0);
  }
  // Support.dat's block size is 512, Mail.dat's 256.
  EXPECT_EQ(mails->BlobBlockSize(), 256);
  // An empty text leaves the memo empty; an unknown marker reads empty.
  mails->Edit();
  // An empty text is stored as NULL in the Header column rather than as empty bytes.
  mails->FieldByName(fld::Header).SetAsString("");
  // Marker byte 7 is neither 0 nor 1, so the field decodes it to an empty string instead of
  // failing.
  mails->SetValue(mails->ColumnIndex(fld::Text), TValue::Blob("\x07garbage"));
  Reload(*mails);
  EXPECT_TRUE(mails->Value(mails->ColumnIndex(fld::Header)).IsNull());
  EXPECT_EQ(mails->FieldByName(fld::Text).AsString(), "");
}

// Cutting the compressed bytes in half leaves a stream that inflates only partly. The field
// returns the prefix it could decode: shorter than the body, but matching it byte for byte.
TEST_F(FieldsTest, DamagedCompressedMemoGivesWhatInflated) {
  std::string body(4000, 'x');
  for (size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 20);
  mails->Insert();
  mails->FieldByName(fld::Text).SetAsString(body);
  std::string stored = mails->Value(mails->ColumnIndex(fld::Text)).Bytes();
  mails->SetValue(mails->ColumnIndex(fld::Text), TValue::Blob(stored.substr(0, stored.size() / 2)));
  std::string got = mails->FieldByName(fld::Text).AsString();
  EXPECT_LT(got.size(), body.size());
  EXPECT_EQ(got, body.substr(0, got.size()));
  // Cancel discards the damaged, unposted value, so nothing reaches the file.
  mails->Cancel();
}

TEST_F(FieldsTest, BitsAndBitRangesKeepTheOtherBits) {
  mails->Insert();
  mails->FieldByName(fld::Flags).SetAsInteger(128);
  mails->FieldByName(fld::Format).SetAsInteger(2);
  // 128 sets the Unread bit (bit 7) and Format 2 adds 512, so Format starts at bit 8 and Flags
  // reads 640.
  EXPECT_EQ(mails->FieldByName(fld::Flags).AsInteger(), 640);
  EXPECT_TRUE(mails->FieldByName(fld::Unread).AsBoolean());
  EXPECT_EQ(mails->FieldByName(fld::Format).AsInteger(), 2);
  mails->FieldByName(fld::Priority).SetAsString("1");
  mails->FieldByName(fld::Draft).SetAsString("true");
  mails->FieldByName(fld::Unread).SetAsBoolean(false);
  mails->FieldByName(fld::Format).SetAsInteger(9);  // wider than 3 bits: masked
  Reload(*mails);
  // Format 9 masked to three bits is 1, giving 1 << 8, and Unread false clears 128. The remaining
  // 4 and 1 << 12 come from Priority 1 and Draft.
  EXPECT_EQ(mails->FieldByName(fld::Flags).AsInteger(), (1 << 12) | (1 << 8) | 4);
  EXPECT_EQ(mails->FieldByName(fld::Draft).AsString(), "True");
  EXPECT_EQ(mails->FieldByName(fld::Unread).AsString(), "False");
  EXPECT_EQ(mails->FieldByName(fld::Priority).AsString(), "1");
  mails->Edit();
  // Priority takes only numeric text; a word raises EConvertError.
  EXPECT_THROW(mails->FieldByName(fld::Priority).SetAsString("high"), EConvertError);
  mails->Cancel();
}

TEST_F(FieldsTest, PackedKindsAndTheirTextForms) {
  TMTable contacts(*db, TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(contacts);
  contacts.Open();
  contacts.Insert();
  const std::string vcard = "BEGIN:VCARD\r\nFN:Ann \xC3\xA9\r\nEND:VCARD\r\n";  // over 32 characters
  contacts.FieldByName(fld::VCard).SetAsString(vcard);
  contacts.FieldByName(fld::Phone).SetAsString("123");
  Reload(contacts);
  EXPECT_EQ(contacts.FieldByName(fld::VCard).AsString(), vcard);
  std::string raw;
  ReadPackedStream(contacts, 6, raw);
  EXPECT_EQ(raw[0], 1);  // compressed from 32 characters on
  contacts.Edit();
  // 31 characters stay raw, so the packed stream is a 0 marker byte followed by the text itself.
  contacts.FieldByName(fld::VCard).SetAsString(std::string(31, 'v'));
  raw.clear();
  ReadPackedStream(contacts, 6, raw);
  EXPECT_EQ(raw, std::string(1, '\0') + std::string(31, 'v'));
  contacts.Cancel();

  TMTable accounts(*db, TStoreFile::Support, rtAccount, rtAccount);
  DeclareAccountFields(accounts);
  accounts.Open();
  accounts.Insert();
  accounts.FieldByName(fld::MaxDownloadSize).SetAsString("-5");
  accounts.FieldByName(fld::LeaveMsgsOnServer).SetAsString("Tak");
  accounts.FieldByName(fld::CheckBeforeSend).SetAsString("yes");  // not T or t: false
  // The embedded NUL survives the round trip, so the packed string keeps its full length rather
  // than ending at the first zero byte.
  accounts.FieldByName(fld::UIDList).SetAsString(std::string("a\0b", 3));
  Reload(accounts);
  EXPECT_EQ(accounts.FieldByName(fld::MaxDownloadSize).AsInteger(), -5);
  EXPECT_EQ(accounts.FieldByName(fld::LeaveMsgsOnServer).AsString(), "True");
  EXPECT_FALSE(accounts.FieldByName(fld::CheckBeforeSend).AsBoolean());
  EXPECT_EQ(accounts.FieldByName(fld::UIDList).AsString(), std::string("a\0b", 3));
  accounts.Edit();
  EXPECT_THROW(accounts.FieldByName(fld::MaxDownloadSize).SetAsString("12x"), EConvertError);
  // 2^40 does not fit the field, so it is refused rather than truncated.
  EXPECT_THROW(accounts.FieldByName(fld::MaxDownloadSize).SetAsInteger(int64_t{1} << 40), EConvertError);
  accounts.Cancel();
  // An unknown field name throws EStoreError.
  EXPECT_THROW(accounts.FieldByName("NoSuchField"), EStoreError);
}

// MoveToFolderKey gives no folder both for 0 (what a missing tag reads) and for -1, and returns
// the key itself for 7.
TEST_F(FieldsTest, MoveToFolderNoneIsMissingZeroOrMinusOne) {
  TMTable folders(*db, TStoreFile::Support, rtMailFolder, rtMailFolder);
  DeclareFolderFields(folders, TFolderFieldSet::MailFolders);
  folders.Open();
  ASSERT_TRUE(folders.Locate(kInFolderKey));
  EXPECT_EQ(folders.FieldByName(fld::FolderName).AsString(), "In");
  EXPECT_EQ(MoveToFolderKey(folders), std::nullopt);  // tag missing: reads 0
  folders.Edit();
  folders.FieldByName(fld::MoveToFolder).SetAsInteger(-1);
  EXPECT_EQ(MoveToFolderKey(folders), std::nullopt);
  folders.FieldByName(fld::MoveToFolder).SetAsInteger(7);
  EXPECT_EQ(MoveToFolderKey(folders), 7);
  folders.Cancel();
}

// Three mails, with two attachments on the first and one on the second, check that Delete removes
// attachment rows, matched by MsgKey, only for the deleted mail.
TEST_F(FieldsTest, DeletingAMailDeletesOnlyItsAttachments) {
  TMTable attachments(*db, TStoreFile::Attachments, rtAttachment, rtAttachment);
  DeclareAttachmentFields(attachments);
  attachments.Open();
  auto addAttachment = [&](int64_t mail, int n) {
    attachments.Insert();
    attachments.FieldByName(fld::MsgKey).SetAsInteger(mail);
    attachments.FieldByName(fld::AttachKey).SetAsInteger(n);
    attachments.FieldByName(fld::ContentID).SetAsString("");
    attachments.FieldByName(fld::FileName).SetAsString("f" + std::to_string(n));
    attachments.FieldByName(fld::Status).SetAsInteger(asFileOnly);
    attachments.FieldByName(fld::FullPath).SetAsString("/tmp/f");
    attachments.Post();
  };
  int64_t withAttachments = AddMail(*mails, "with");
  int64_t other = AddMail(*mails, "other");
  int64_t without = AddMail(*mails, "without");
  addAttachment(withAttachments, 1);
  addAttachment(withAttachments, 2);
  addAttachment(other, 1);
  auto count = [&](int64_t mail) {
    TStoreStatement st(*db, "SELECT count(*) FROM main.Attachments WHERE MsgKey = ?1");
    st.Bind(1, mail).Step();
    return st.Int(0);
  };
  ASSERT_TRUE(mails->Locate(without));
  mails->Delete();
  EXPECT_EQ(count(withAttachments), 2);
  EXPECT_EQ(count(other), 1);
  ASSERT_TRUE(mails->Locate(withAttachments));
  mails->Delete();
  EXPECT_EQ(count(withAttachments), 0);
  EXPECT_EQ(count(other), 1);
  EXPECT_FALSE(mails->Locate(withAttachments));

  // The one row left belongs to the mail "other".
  attachments.First();
  ASSERT_FALSE(attachments.Eof());
  EXPECT_EQ(attachments.FieldByName(fld::Status).AsInteger(), asFileOnly);
  // Flags was never written, yet it reads asFileOnly like Status, so the Status value is kept in
  // the Flags bits.
  EXPECT_EQ(attachments.FieldByName(fld::Flags).AsInteger(), asFileOnly);
  EXPECT_EQ(attachments.FieldByName(fld::FullPath).AsString(), "/tmp/f");
}

// The table covers RecType rtMailFolder through rtContactsFolder, and the filter keeps only
// records whose Folder is the In folder.
TEST_F(FieldsTest, WalkFollowsTheRangeAndFilter) {
  TMTable folders(*db, TStoreFile::Support, rtMailFolder, rtContactsFolder);
  DeclareFolderFields(folders, TFolderFieldSet::DataThread);
  folders.SetFilter(fld::Folder, kInFolderKey);
  folders.Open();
  std::vector<std::string> names;
  for (; !folders.Eof(); folders.Next()) names.push_back(folders.FieldByName(fld::FolderName).AsString());
  // Primary index order: RecType descending.
  EXPECT_EQ(names, (std::vector<std::string>{"Contacts", "Rules", "Recycle bin"}));
  folders.ClearFilter();
  folders.First();
  int n = 0;
  for (; !folders.Eof(); folders.Next()) ++n;
  EXPECT_EQ(n, 4);  // the system record (82) lies outside the range
  // No record with key 11 is found in this range.
  EXPECT_FALSE(folders.Locate(11));
}

// Mail keys begin at 11, and deleting the newest mail does not hand its key out again: the next
// mail gets 12.
TEST_F(FieldsTest, NewKeysStartAtElevenAndAreNeverReused) {
  int64_t first = AddMail(*mails, "a");
  EXPECT_EQ(first, 11);
  mails->Delete();
  EXPECT_EQ(AddMail(*mails, "b"), 12);
}

}  // namespace

namespace {

// RecordSortKey picks the key by sort column: 1 is the subject, 2 the send date, 3 the receiver's
// display name, and 5 the sender or the receiver depending on Received. Columns 8 to 11 are single
// bytes, and 0 and 14 give an empty key.
TEST_F(FieldsTest, SortKeysOfAMailByColumn) {
  mails->Insert();
  mails->FieldByName(fld::Subject).SetAsString("re: budget");
  mails->FieldByName(fld::Sender).SetAsString("Zoe <z@x.org>");
  mails->FieldByName(fld::Receiver).SetAsString("adam@x.org (Adam)");
  mails->FieldByName(fld::SendDateTime).SetAsFloat(45000.5);
  mails->FieldByName(fld::Received).SetAsBoolean(true);
  mails->FieldByName(fld::Unread).SetAsBoolean(true);
  mails->FieldByName(fld::Priority).SetAsInteger(2);
  EXPECT_EQ(RecordSortKey(*mails, 0), NewSortKey());
  EXPECT_EQ(RecordSortKey(*mails, 1), PackSortText("RE: BUDGET"));
  EXPECT_EQ(RecordSortKey(*mails, 2), PackSortDateTime(45000.5));
  EXPECT_EQ(RecordSortKey(*mails, 3), PackSortText("Adam"));
  EXPECT_EQ(RecordSortKey(*mails, 5), PackSortText("Zoe"));  // received: the sender
  mails->FieldByName(fld::Received).SetAsBoolean(false);
  EXPECT_EQ(RecordSortKey(*mails, 5), PackSortText("Adam"));
  EXPECT_EQ(RecordSortKey(*mails, 8), PackSortByte(0));
  EXPECT_EQ(RecordSortKey(*mails, 9), PackSortByte(2));
  EXPECT_EQ(RecordSortKey(*mails, 10), PackSortByte(1));  // no attachments: after those with
  EXPECT_EQ(RecordSortKey(*mails, 11), PackSortByte(0));  // unread: first
  EXPECT_EQ(RecordSortKey(*mails, 14), NewSortKey());
  // AddSorter keeps the raw key bytes; after the reload it still holds the full 24-byte key.
  mails->FieldByName(fld::AddSorter).SetAsString(SortKeyBytes(RecordSortKey(*mails, 1)));
  Reload(*mails);
  EXPECT_EQ(mails->FieldByName(fld::AddSorter).AsString().size(), 24u);
}

}  // namespace
