// Byte-string helpers: trimming, ASCII case, hex, angle groups, replacing.
#include "text/TextUtils.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(TextUtils, TrimRemovesCodesZeroTo32) {
  const std::string controls("\0\x01\t\r\n\x1F ", 7);
  EXPECT_EQ(Trim(controls + "a b" + controls), "a b");
  EXPECT_EQ(Trim(controls), "");
  EXPECT_EQ(Trim("\x7F" "a\xC2\xA0"), "\x7F" "a\xC2\xA0");  // DEL and UTF-8 bytes stay
  EXPECT_EQ(TrimRight("  a \r\n"), "  a");
}

TEST(TextUtils, AsciiCaseAndHexDigits) {
  EXPECT_TRUE(StartsWithNoCase("MAILTO:x", "mailto:"));
  EXPECT_FALSE(StartsWithNoCase("mail", "mailto:"));
  EXPECT_FALSE(StartsWithNoCase("\xC3\x9C", "\xC3\xBC"));  // only ASCII letters fold
  EXPECT_EQ(UpperAscii("ab\xC3\xBCz"), "AB\xC3\xBCZ");
  const std::pair<char, int> hex[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'/', -1}, {':', -1}};
  for (auto [c, v] : hex) EXPECT_EQ(HexValue(c), v) << c;
  EXPECT_EQ(PercentDecode("a%41%c3%BC%4g%2"), "aA\xC3\xBC%4g%2");
}

// Only closed groups are tags; a "<" that never closes keeps the rest.
TEST(TextUtils, StripAngleGroups) {
  const std::pair<const char*, const char*> cases[] = {
      {"<p>Hello <b>world</b></p>", " Hello  world  "},
      {"a <x <y> z> b", "a   b"},
      {"1 > 0 <open", "1 > 0 <open"},
      {"price < 100 invoice", "price < 100 invoice"},
      {"<b>x</b> a < b", " x  a < b"},
      {"a <x <y> still open", "a <x <y> still open"},
      {"<", "<"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(StripAngleGroups(in), out) << in;
}

TEST(TextUtils, ReplaceAll) {
  EXPECT_EQ(ReplaceAll("Dear [@], hello [@]", "[@]", "Ann"), "Dear Ann, hello Ann");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // replaced text is not searched again
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("abc", "z", "x"), "abc");
}
