// Upper-casing beyond ASCII with the fixed table. The test program runs in the
// "C" locale, where the C library would leave every non-ASCII letter alone.
#include "text/CaseMap.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(CaseMap, UpperCasesLatinGreekAndCyrillic) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc xyz 09", "ABC XYZ 09"},
      {"\xC5\xA1", "\xC5\xA0"},                  // š -> Š
      {"m\xC3\xBCller", "M\xC3\x9CLLER"},         // ü -> Ü
      {"\xC3\xBF", "\xC5\xB8"},                  // ÿ -> Ÿ (into Latin Extended-A)
      {"\xC5\x82\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\x93" "D\xC5\xB9"},  // łódź
      {"\xC3\x97\xC3\xB7", "\xC3\x97\xC3\xB7"},  // × ÷ are no letters
      {"\xC3\x9F", "\xC3\x9F"},                  // ß has no one-letter capital
      {"\xC2\xB5", "\xC2\xB5"},                  // micro sign stays
      {"\xC4\xB1", "I"},                         // dotless ı -> I
      {"\xC7\x86", "\xC7\x84"},                  // ǆ -> Ǆ
      {"\xE1\xBA\xA1", "\xE1\xBA\xA0"},          // ạ -> Ạ (Vietnamese)
      {"\xCF\x83\xCF\x82\xCE\xAC", "\xCE\xA3\xCE\xA3\xCE\x86"},  // σςά -> ΣΣΆ
      {"\xD0\xB6\xD1\x91\xD2\x91", "\xD0\x96\xD0\x81\xD2\x90"},  // жёґ -> ЖЁҐ
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},          // other scripts stay
      {"a\xFF\xC3", "A\xFF\xC3"},                // bytes that start no character stay
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UpperUtf8(in), out) << in;
}
