// The AddInfo blob through a table object: byte layout, removal, foreign and
// damaged blobs, the cache, and long data.
#include "StoreFixture.h"

#include "store/AddInfo.h"
#include "store/FieldNames.h"

using namespace velmor;
using namespace velmor::test;

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

class AddInfoTest : public StoreFixture {
protected:
  void SetUp() override {
    StoreFixture::SetUp();
    rules = std::make_unique<TMTable>(*db, TStoreFile::Support, rtRule, rtRule);
    DeclareRuleFields(*rules);
    rules->Open();
    rules->Insert();
    rules->Post();
    key = rules->RecKey();
  }
  // The stored AddInfo column of the rule, read back from the file.
  std::string StoredBlob() {
    TStoreStatement st(*db, "SELECT AddInfo FROM main.Support WHERE RecKey = ?1");
    st.Bind(1, key);
    EXPECT_TRUE(st.Step());
    return st.IsNull(0) ? "<null>" : Hex(st.Blob(0));
  }
  // Puts raw bytes into the AddInfo column, as another program might have.
  void SetRawBlob(const std::string& bytes) {
    rules->Edit();
    rules->SetValue(rules->ColumnIndex(fld::AddInfo), TValue::Blob(bytes));
    rules->Post();
  }

  std::unique_ptr<TMTable> rules;
  int64_t key = 0;
};

TEST_F(AddInfoTest, NewestEntryFirstAndEmptyValuesRemoveTags) {
  EXPECT_EQ(ReadPackedString(*rules, 3), "");
  EXPECT_EQ(ReadPackedInteger(*rules, 7), 0);
  EXPECT_FALSE(rules->FieldByName(fld::RuleSlot(fld::COND, 0)).AsBoolean());

  rules->Edit();
  WritePackedString(*rules, 3, "x");
  WritePackedInteger(*rules, 7, 1);
  rules->Post();
  EXPECT_EQ(StoredBlob(), "00" "07040001000000" "03010078");

  rules->Edit();
  WritePackedString(*rules, 3, "");
  rules->Post();
  EXPECT_EQ(StoredBlob(), "00" "07040001000000");

  rules->Edit();
  WritePackedInteger(*rules, 7, 0);
  rules->Post();
  EXPECT_EQ(StoredBlob(), "<null>");
}

// A merged edit (another connection wrote meanwhile) leaves the entries in
// the order a direct write gives: the edit's entries in the order it wrote
// them, the most recent first, in front of the rest.
TEST_F(AddInfoTest, MergedEditKeepsTheMostRecentlyWrittenEntryFirst) {
  rules->Edit();
  WritePackedString(*rules, 9, "old");
  WritePackedString(*rules, 2, "keep");
  rules->Post();
  ASSERT_EQ(StoredBlob(), "00" "0204006b656570" "0903006f6c64");

  // This edit removes tag 9, then writes tag 7, then tag 3 (descending tags).
  rules->Edit();
  WritePackedString(*rules, 9, "");
  WritePackedInteger(*rules, 7, 1);
  WritePackedString(*rules, 3, "x");
  // Meanwhile another table object writes tag 5.
  TMTable other(*db, TStoreFile::Support, rtRule, rtRule);
  DeclareRuleFields(other);
  other.Open();
  ASSERT_TRUE(other.Locate(key));
  other.Edit();
  WritePackedString(other, 5, "y");
  other.Post();
  ASSERT_EQ(StoredBlob(), "00" "05010079" "0204006b656570" "0903006f6c64");

  rules->PostMerged();
  // As the same three writes directly on the stored blob: 3, 7, then 5 and 2.
  EXPECT_EQ(StoredBlob(), "00" "03010078" "07040001000000" "05010079" "0204006b656570");
  EXPECT_EQ(ReadPackedString(*rules, 5), "y");
  EXPECT_EQ(ReadPackedString(*rules, 9), "");
}

TEST_F(AddInfoTest, ReadsSkipEntriesOfOtherLengthsForIntegers) {
  // Tag 9 first as a 2-byte entry (not an integer), then as a 4-byte one.
  SetRawBlob(std::string("\0\x09\x02\0ab\x09\x04\0\x2a\0\0\0", 14));
  EXPECT_EQ(ReadPackedInteger(*rules, 9), 42);
  EXPECT_EQ(ReadPackedString(*rules, 9), "ab");
}

TEST_F(AddInfoTest, ForeignBlobReadsEmptyAndRefusedWriteKeepsBlobAndCache) {
  const std::string foreign("\x01\x03\x01\x00x", 5);
  SetRawBlob(foreign);
  EXPECT_EQ(ReadPackedString(*rules, 3), "");
  rules->Edit();
  EXPECT_FALSE(WritePackedString(*rules, 3, "new"));
  EXPECT_TRUE(rules->HasAddInfoCache());
  EXPECT_EQ(rules->GetAddInfoCache(), foreign);
  // A second write sees the same foreign blob, not an empty cache it could
  // overwrite the blob from.
  EXPECT_FALSE(WritePackedInteger(*rules, 7, 5));
  rules->Post();
  EXPECT_EQ(StoredBlob(), Hex(foreign));
}

TEST_F(AddInfoTest, DamagedBlobReadsEmptyDropsCacheAndWriteChangesNothing) {
  // Tag 3 claims 16 bytes but only 2 follow.
  const std::string damaged("\0\x07\x04\0\x01\0\0\0\x03\x10\0ab", 13);
  SetRawBlob(damaged);
  EXPECT_EQ(ReadPackedInteger(*rules, 7), 1);  // before the damage
  EXPECT_EQ(ReadPackedString(*rules, 3), "");
  EXPECT_FALSE(rules->HasAddInfoCache());
  rules->Edit();
  EXPECT_FALSE(WritePackedString(*rules, 5, "v"));
  rules->Post();
  EXPECT_EQ(StoredBlob(), Hex(damaged));
  // A header cut short after the entries ends the search quietly.
  SetRawBlob(std::string("\0\x07\x04\0\x01\0\0\0\x03\x01", 10));
  EXPECT_EQ(ReadPackedInteger(*rules, 7), 1);
  EXPECT_EQ(ReadPackedString(*rules, 3), "");
}

TEST_F(AddInfoTest, LongDataIsKeptWholeAndShortEntriesKeepTheirLayout) {
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  rules->Edit();
  WritePackedString(*rules, 2, "before");
  WritePackedString(*rules, 16, big);
  WritePackedString(*rules, 17, "after");
  rules->Post();
  rules->Close();
  rules->Open();
  ASSERT_TRUE(rules->Locate(key));
  EXPECT_EQ(ReadPackedString(*rules, 16), big);
  EXPECT_EQ(rules->FieldByName(fld::RuleSlot(fld::CSP, 0)).AsString(), big);
  EXPECT_EQ(ReadPackedString(*rules, 2), "before");
  EXPECT_EQ(ReadPackedString(*rules, 17), "after");
  // 17 (newest) short, then 16 extended: tag, 0000, 4-byte length, data.
  std::string blob = rules->GetAddInfoCache();
  EXPECT_EQ(Hex(blob.substr(0, 16)), "00" "110500" "6166746572" "100000" "400d0300");

  // An entry of exactly 65535 bytes, as stores cut long data before, reads as before.
  std::string old = std::string(1, '\0') + "\x05\xff\xff" + std::string(65535, 'q') + std::string("\x06\x01\0z", 4);
  SetRawBlob(old);
  EXPECT_EQ(ReadPackedString(*rules, 5), std::string(65535, 'q'));
  EXPECT_EQ(ReadPackedString(*rules, 6), "z");
}

TEST_F(AddInfoTest, CacheFollowsTheCurrentRecord) {
  rules->Edit();
  WritePackedString(*rules, 3, "first");
  rules->Post();
  rules->Insert();
  EXPECT_EQ(ReadPackedString(*rules, 3), "");  // the new record has no blob yet
  WritePackedString(*rules, 3, "second");
  rules->Post();
  int64_t second = rules->RecKey();
  ASSERT_TRUE(rules->Locate(key));
  EXPECT_EQ(ReadPackedString(*rules, 3), "first");
  ASSERT_TRUE(rules->Locate(second));
  EXPECT_EQ(ReadPackedString(*rules, 3), "second");
  // Cancel drops the unposted blob.
  rules->Edit();
  WritePackedString(*rules, 3, "changed");
  rules->Cancel();
  EXPECT_EQ(ReadPackedString(*rules, 3), "second");
}

TEST_F(AddInfoTest, WritesNeedEditOrInsert) {
  EXPECT_THROW(WritePackedString(*rules, 3, "x"), EStoreError);
  EXPECT_THROW(rules->FieldByName(fld::Title).SetAsString("x"), EStoreError);
}

}  // namespace
