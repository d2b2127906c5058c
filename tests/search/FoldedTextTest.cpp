#include "search/FoldedText.h"
#include "search/SearchText.h"

#include "text/TextUtils.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <random>

using namespace velmor;

TEST(FoldedText, FindsTextInAnyLetterCase) {
  struct Case {
    std::string text, needle;
    size_t at;
  };
  constexpr size_t no = TFoldedText::npos;
  for (const Case& c : std::vector<Case>{
           {"Herr M\xC3\xBCller", "M\xC3\x9CLLER", 5},           // ü / Ü
           {"HERR M\xC3\x9CLLER", "m\xC3\xBCller", 5},
           {"Fran\xC3\xA7ois", "FRAN\xC3\x87OIS", 0},           // ç / Ç
           {"\xC5\x81\xC3\xB3""d\xC5\xBA", "\xC5\x82\xC3\x93""D\xC5\xB9", 0},  // Łódź / łÓDŹ
           {"\xC3\xBF", "\xC5\xB8", 0},                          // ÿ / Ÿ
           {"\xC5\x90", "\xC5\x91", 0},                          // Ő / ő
           {"Subject: Hello", "hello", 9},
           {"abc", "", no},                                      // an empty needle never occurs
           {"", "a", no},
           {"ab", "abc", no},
           {"Muller", "M\xC3\xBCller", no},                      // diacritics still count
           {"M\xC3\xBCller", "Muller", no},
           {"stra\xC3\x9F" "e", "STRASSE", no},                  // ß is not expanded
           {"\xC3\x97", "\xC3\xB7", no},                         // × and ÷ are no letters
           {"\xC4\xB0", "i", no},                                // İ is not paired with i
           {"x\xC3\xBC", "\xBC", no},                            // never inside a character
           {"a\xFF" "b", "A\xFF" "B", 0},                        // invalid bytes compare exactly
           {"aaab", "AAB", 1},
           {"1+1=2", "+1=", 1},
       }) {
    SCOPED_TRACE(c.text + " / " + c.needle);
    EXPECT_EQ(FindTextInsensitive(c.text, c.needle), c.at);
  }
}

TEST(FoldedText, FoldingKeepsByteLengths) {
  EXPECT_EQ(FoldText("ABC \xC3\x80\xC3\x9E\xC5\xB8\xC4\x80\xC5\xBD xyz"),
            "abc \xC3\xA0\xC3\xBE\xC3\xBF\xC4\x81\xC5\xBE xyz");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(FoldText(all).size(), all.size());
}

namespace {

// (byte offset, folded character) for each character of text.
std::vector<std::pair<size_t, std::string>> Characters(const std::string& text) {
  std::vector<std::pair<size_t, std::string>> out;
  for (size_t i = 0; i < text.size();) {
    const size_t len = Utf8SequenceLength(text, i);
    out.emplace_back(i, FoldText(text.substr(i, len)));
    i += len;
  }
  return out;
}

}  // namespace

// The fast scan must agree with a plain check at every position.
TEST(FoldedText, AgreesWithNaiveSearchOnRandomText) {
  const std::vector<std::string> pieces = {"a", "A", "b", "\xC3\xBC", "\xC3\x9C", "\xC5\xB8",
                                           "\xC3\xBF", "\xC3", " ", "\xBC"};
  std::mt19937 rng(42);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 2000; ++round) {
    std::string text, needle;
    for (size_t n = pick(30); n > 0; --n) text += pieces[pick(pieces.size())];
    for (size_t n = 1 + pick(3); n > 0; --n) needle += pieces[pick(pieces.size() - 2)];
    // Naive: compare folded character sequences at every character start.
    const auto t = Characters(text), n = Characters(needle);
    size_t expected = TFoldedText::npos;
    for (size_t i = 0; i + n.size() <= t.size() && expected == TFoldedText::npos; ++i) {
      bool same = true;
      for (size_t j = 0; j < n.size() && same; ++j) same = t[i + j].second == n[j].second;
      if (same) expected = t[i].first;
    }
    EXPECT_EQ(TFoldedText(needle).FindIn(text), expected) << text << " / " << needle;
  }
}

// The mail search strips angle groups from every body before matching, so a
// "<" in plain text must not swallow the words after it.
TEST(FoldedText, PlainBodyWithLessThanSignIsStillFound) {
  TSearchText find("invoice", false);
  EXPECT_TRUE(find.MatchesText(StripAngleGroups("price < 100 invoice")));
  EXPECT_TRUE(find.MatchesText(StripAngleGroups("<p>price &lt; 100</p><b>Invoice</b>")));
  EXPECT_FALSE(find.MatchesText(StripAngleGroups("<a title=\"invoice\">x</a>")));
}
