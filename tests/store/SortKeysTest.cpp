// Sort keys and the sort definitions.
#include "store/SortKeys.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

TEST(SortKeys, TextKeysFoldCaseDiacriticsAndEverythingElse) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case same[] = {
      {"abc", "ABC"},
      {"\xC3\xA9t\xC3\xA9", "ETE"},     // é sorts as E
      {"\xC5\x9A" "ci", "SCI"},         // Ś (Latin Extended-A) as S
      {"a\tb", "a b"},                  // a tab as a blank
      {"\xE4\xB8\xAD" "x", " x"},       // other characters as a blank
      {"a\x7f", "a\x7f"},
      {"abc", "abc   "},                // shorter texts pad with blanks
      {"\xC3\x9F", "S"},                // ß
      {"\xC3\x97", " "},                // the multiplication sign is no letter
  };
  for (const Case& c : same) EXPECT_EQ(PackSortText(c.a), PackSortText(c.b)) << c.a << " / " << c.b;

  const std::string common(32, 'k');
  EXPECT_EQ(PackSortText(common + "alpha"), PackSortText(common + "omega"));
  EXPECT_NE(PackSortText(std::string(31, 'k') + "a"), PackSortText(std::string(31, 'k') + "b"));
  // A character of several bytes counts once: the 32nd character still counts.
  std::string wide;
  for (int i = 0; i < 31; ++i) wide += "\xC3\xA9";
  EXPECT_NE(PackSortText(wide + "a"), PackSortText(wide + "b"));
  EXPECT_EQ(PackSortText(wide + "a"), PackSortText(std::string(31, 'E') + "A"));

  // Order: unsigned byte comparison follows the folded characters.
  EXPECT_LT(PackSortText("apple"), PackSortText("Banana"));
  EXPECT_LT(PackSortText("\xC3\xA9" "clair"), PackSortText("F"));
  // Six bits per character, most significant first: "A" is 65 - 32 = 33 = 100001.
  TSortKey a = PackSortText("A");
  EXPECT_EQ(a[0], 0x84);
  EXPECT_EQ(a[1], 0x00);
}

TEST(SortKeys, AddressKeysUseTheFirstEntry) {
  struct Case {
    const char* list;
    const char* text;
  };
  const Case cases[] = {
      {"Ann Lee <ann@x.org>, Bob <bob@y.org>", "Ann Lee"},
      {"\"Lee, Ann\" <ann@x.org>; bob@y.org", "Lee, Ann"},
      {"ann@x.org (Ann Lee)", "Ann Lee"},
      {"<ann@x.org>", "ann@x.org"},
      {"  ann@x.org ; bob@y.org", "ann@x.org"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstAddressSortText(c.list), c.text) << c.list;
    EXPECT_EQ(PackSortAddress(c.list), PackSortText(c.text));
  }
}

TEST(SortKeys, DateTimeAndByteKeys) {
  TDateTime t = EncodeDateTime({2024, 3, 1, 12, 30, 15, 250});
  TSortKey k1 = PackSortDateTime(t);
  TSortKey k2 = PackSortDateTime(t + 1.0 / 86400000.0);
  EXPECT_NE(k1[7], k2[7]);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(k1[static_cast<size_t>(i)], k2[static_cast<size_t>(i)]);
  int32_t date = 0, msec = 0;
  DateTimeToTimeStamp(t, date, msec);
  EXPECT_EQ((k1[0] << 24) | (k1[1] << 16) | (k1[2] << 8) | k1[3], date);
  EXPECT_EQ((k1[4] << 24) | (k1[5] << 16) | (k1[6] << 8) | k1[7], msec);
  for (size_t i = 8; i < 24; ++i) EXPECT_EQ(k1[i], 0);
  EXPECT_LT(k1, PackSortDateTime(t + 1));

  EXPECT_EQ(PackSortByte(258)[0], 2);
  EXPECT_EQ(PackSortByte(1), (TSortKey{1}));
  EXPECT_EQ(NewSortKey(), TSortKey{});
}

TEST(SortKeys, SortDefinitions) {
  TSortHasher kind;
  std::string field;
  ASSERT_TRUE(FindSortDef(0, 2, kind, field));
  EXPECT_EQ(kind, shDateTime);
  EXPECT_EQ(field, "SendDateTime");
  ASSERT_TRUE(FindSortDef(40, 2, kind, field));
  EXPECT_EQ(kind, shText);
  EXPECT_EQ(field, "EMailAccount");
  EXPECT_FALSE(FindSortDef(41, 2, kind, field));
  EXPECT_FALSE(FindSortDef(1, 0, kind, field));
  EXPECT_EQ(GetSortColumnName(0, 13), "Unsend");
  EXPECT_EQ(GetSortColumnName(40, 1), "Full name");
  EXPECT_EQ(GetSortColumnName(41, 1), "Title");
  EXPECT_EQ(GetSortColumnName(41, 2), "");
  EXPECT_EQ(GetSortColumnName(0, 0), "");
}

}  // namespace
