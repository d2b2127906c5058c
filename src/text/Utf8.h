// The one UTF-8 decoder of the program. Stored text is UTF-8; every scan that
// steps through characters, counts them, cuts text or checks it goes through
// here, so all of them agree on what a character is.
//
// Well-formed means RFC 3629: no overlong forms, no surrogates (U+D800 to
// U+DFFF), nothing above U+10FFFF, no truncated sequence.
//
// Bad input: a byte that does not start a well-formed sequence (a stray
// continuation byte, an invalid lead byte, the lead of an overlong, surrogate,
// out-of-range or truncated sequence) is one character of one byte whose code
// point is kInvalidChar. So every step advances 1 to 4 bytes, never 0, and
// the scan resumes at the very next byte. Nothing here allocates (except the
// string-building helpers) or depends on the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor {

// Code point reported for a byte that starts no well-formed sequence.
constexpr char32_t kInvalidChar = 0xFFFFFFFF;

// Decodes the character at p (avail >= 1 bytes readable): sets cp and returns
// its length, 1 to 4. For bad input cp = kInvalidChar and the length is 1.
inline size_t Utf8Decode(const unsigned char* p, size_t avail, char32_t& cp) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  cp = kInvalidChar;
  // C0, C1 and F5..FF never start a sequence; 80..BF only continue one.
  if (b0 < 0xC2 || b0 > 0xF4) return 1;
  const size_t len = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (avail < len) return 1;
  // The second byte's range excludes overlongs (E0, F0), surrogates (ED) and
  // code points above U+10FFFF (F4).
  const unsigned char lo = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
  const unsigned char hi = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
  if (p[1] < lo || p[1] > hi) return 1;
  char32_t value = b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 1;
    value = value << 6 | (p[k] & 0x3F);
  }
  cp = value;
  return len;
}

// Length (1 to 4) of the character at p, as Utf8Decode counts it.
inline size_t Utf8SequenceLength(const unsigned char* p, size_t avail) {
  char32_t cp;
  return Utf8Decode(p, avail, cp);
}

// The same for the character at s[i] (i < s.size()).
inline size_t Utf8SequenceLength(std::string_view s, size_t i) {
  return Utf8SequenceLength(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
}

// Decodes the character at s[i] (i < s.size()); returns its length, sets cp.
inline size_t Utf8Next(std::string_view s, size_t i, char32_t& cp) {
  return Utf8Decode(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, cp);
}

// True when every character of s is well-formed.
bool IsValidUtf8(std::string_view s);

// Number of characters in s.
size_t Utf8Length(std::string_view s);

// Bytes taken by the first `chars` characters of s (all of s when shorter).
size_t Utf8PrefixBytes(std::string_view s, size_t chars);

// Longest prefix of s of at most maxBytes bytes that ends on a character
// boundary, so that a cut never splits a well-formed sequence.
size_t Utf8Boundary(std::string_view s, size_t maxBytes);

// Appends the UTF-8 form of cp (a Unicode scalar value) to out.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace velmor
