// The one UTF-8 decoder: what each step reads, and the helpers built on it.
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmor;

namespace {

// One decoder step: the code point Utf8Next reported and the number of bytes it consumed. The
// defaulted == lets EXPECT_EQ compare whole step vectors.
struct TStep {
  char32_t cp;
  size_t length;
  bool operator==(const TStep&) const = default;
};

// Calls Utf8Next from offset 0 and advances by each reported length. The loop ends only because
// every step consumes at least one byte, as every case below shows.
std::vector<TStep> Decode(std::string_view s) {
  std::vector<TStep> steps;
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8Next(s, i, cp);
    steps.push_back({cp, len});
    i += len;
  }
  return steps;
}

constexpr char32_t X = kInvalidChar;

}  // namespace

// Every step reads 1 to 4 bytes; a byte that starts no well-formed sequence is
// one step of one byte reported as kInvalidChar, and decoding resumes at the
// next byte.
TEST(Utf8, DecoderEdgeCases) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<TStep> steps;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"ASCII and NUL", std::string("a\0\x7F", 3), {{'a', 1}, {0, 1}, {0x7F, 1}}},
      {"smallest two-byte", "\xC2\x80", {{0x80, 2}}},
      {"largest two-byte", "\xDF\xBF", {{0x7FF, 2}}},
      {"smallest three-byte", "\xE0\xA0\x80", {{0x800, 3}}},
      {"last before surrogates", "\xED\x9F\xBF", {{0xD7FF, 3}}},
      {"first after surrogates", "\xEE\x80\x80", {{0xE000, 3}}},
      {"BOM", "\xEF\xBB\xBF", {{0xFEFF, 3}}},
      {"smallest four-byte", "\xF0\x90\x80\x80", {{0x10000, 4}}},
      {"largest code point", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
      {"overlong two-byte C0", "\xC0\xAF", {{X, 1}, {X, 1}}},
      {"overlong two-byte C1", "\xC1\xBF", {{X, 1}, {X, 1}}},
      {"overlong three-byte", "\xE0\x9F\xBF", {{X, 1}, {X, 1}, {X, 1}}},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", {{X, 1}, {X, 1}, {X, 1}, {X, 1}}},
      {"surrogate", "\xED\xA0\x80", {{X, 1}, {X, 1}, {X, 1}}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {{X, 1}, {X, 1}, {X, 1}, {X, 1}}},
      {"lead F5", "\xF5\x80\x80\x80", {{X, 1}, {X, 1}, {X, 1}, {X, 1}}},
      {"bytes FE FF", "\xFE\xFF", {{X, 1}, {X, 1}}},
      {"stray continuation", "\x80" "a", {{X, 1}, {'a', 1}}},
      {"truncated at the end", "a\xE2\x82", {{'a', 1}, {X, 1}, {X, 1}}},
      {"truncated four-byte", "\xF0\x9F\x98", {{X, 1}, {X, 1}, {X, 1}}},
      {"lead then ASCII", "\xC3" "A", {{X, 1}, {'A', 1}}},
      {"bad third byte, then a character", "\xE2\x82" "\xC3\xA9", {{X, 1}, {X, 1}, {0xE9, 2}}},
      {"mixed", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", {{0xFC, 2}, {0x20AC, 3}, {0x1F600, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TStep> steps = Decode(c.bytes);
    EXPECT_EQ(steps, c.steps);
    // Derives the expected answers of the other helpers from the steps. The input is valid only if
    // no step is X. Each step's start offset, total minus its length once added, must get the same
    // length from Utf8SequenceLength. For "\xE2\x82\xC3\xA9" the starts are 0, 1 and 2, with
    // lengths 1, 1 and 2.
    bool valid = true;
    size_t total = 0;
    for (const TStep& s : steps) {
      valid = valid && s.cp != X;
      total += s.length;
      EXPECT_EQ(Utf8SequenceLength(c.bytes, total - s.length), s.length);
    }
    // The lengths add up to the input size, so no byte is skipped or read twice.
    EXPECT_EQ(total, c.bytes.size());
    EXPECT_EQ(IsValidUtf8(c.bytes), valid);
    // Utf8Length counts steps, so each invalid byte counts as one character.
    EXPECT_EQ(Utf8Length(c.bytes), steps.size());
  }
}

TEST(Utf8, CountsCutsAndEncodes) {
  const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ü € 😀: 1+2+3+4 bytes
  EXPECT_EQ(Utf8PrefixBytes(text, 0), 0u);
  // Two characters, "a" and "ü", take 1 + 2 = 3 bytes; a count past the end gives the whole size.
  EXPECT_EQ(Utf8PrefixBytes(text, 2), 3u);
  EXPECT_EQ(Utf8PrefixBytes(text, 99), text.size());
  // A cut never splits a character: the longest whole prefix that fits.
  const size_t boundaries[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
  for (size_t max = 0; max <= text.size(); ++max) EXPECT_EQ(Utf8Boundary(text, max), boundaries[max]) << max;
  // Each stray 0xBC is a one-byte step, so a cut at 2 lands between two of them.
  EXPECT_EQ(Utf8Boundary("\xBC\xBC\xBC", 2), 2u);  // invalid bytes are characters of one byte

  std::string out;
  // The list includes the largest code point of each encoded length: U+07FF (2 bytes), U+FFFF (3)
  // and U+10FFFF (4).
  for (char32_t cp : {U'a', U'\u00FC', U'\u20AC', U'\U0001F600', U'\u07FF', U'\uFFFF', U'\U0010FFFF'})
    AppendUtf8(out, cp);
  EXPECT_EQ(out, "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
  EXPECT_TRUE(IsValidUtf8(out));
}
