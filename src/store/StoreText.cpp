/*
 * Decodes UTF-8 one character at a time; each malformed, truncated, overlong, surrogate or
 * out-of-range sequence yields kInvalidChar and consumes exactly one byte, and length and prefix
 * counting reuse that step so all three count alike.
 */
#include "store/StoreText.h"

namespace velmor {

size_t Utf8Next(std::string_view s, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  char32_t value;
  char32_t minimum;
  if ((c & 0xE0) == 0xC0) {
    len = 2, value = c & 0x1F, minimum = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, value = c & 0x0F, minimum = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, value = c & 0x07, minimum = 0x10000;
  } else {
    cp = kInvalidChar;
    return 1;
  }
  // A sequence cut off by the end of the string counts as one invalid byte.
  if (i + len > s.size()) {
    cp = kInvalidChar;
    return 1;
  }
  for (size_t k = 1; k < len; ++k) {
    unsigned char t = byte(i + k);
    if ((t & 0xC0) != 0x80) {
      cp = kInvalidChar;
      return 1;
    }
    value = (value << 6) | (t & 0x3F);
  }
  // Overlong forms are rejected: C0 80 decodes to 0, below the minimum 0x80, so it is one invalid
  // byte.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    cp = kInvalidChar;
    return 1;
  }
  cp = value;
  return len;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  char32_t cp;
  // Utf8Next always returns at least 1, so the loop always ends.
  for (size_t i = 0; i < s.size(); i += Utf8Next(s, i, cp)) ++n;
  return n;
}

size_t Utf8PrefixBytes(std::string_view s, size_t chars) {
  size_t i = 0;
  char32_t cp;
  // Stops after chars characters or at the end: C3 A9 61 with chars 1 gives 2 bytes.
  for (size_t n = 0; n < chars && i < s.size(); ++n) i += Utf8Next(s, i, cp);
  return i;
}

}  // namespace velmor
