/*
 * Scans whole strings by stepping through Utf8Decode, so a bad byte is always one character, and
 * encodes code points back to UTF-8.
 */
#include "text/Utf8.h"

namespace velmor {

bool IsValidUtf8(std::string_view s) {
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    i += Utf8Next(s, i, cp);
    // The scan stops at the first bad byte; an empty string is valid.
    if (cp == kInvalidChar) return false;
  }
  return true;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // Each bad byte adds one to the count.
  for (size_t i = 0; i < s.size(); i += Utf8SequenceLength(s, i)) ++n;
  return n;
}

size_t Utf8PrefixBytes(std::string_view s, size_t chars) {
  size_t i = 0;
  for (size_t n = 0; n < chars && i < s.size(); ++n) i += Utf8SequenceLength(s, i);
  return i;
}

size_t Utf8Boundary(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s.size();
  size_t i = 0;
  // For "aé" (3 bytes) and maxBytes 2, "a" ends at 1 and "é" would end at 3, so the cut is 1.
  for (size_t next; i < s.size() && (next = i + Utf8SequenceLength(s, i)) <= maxBytes;) i = next;
  return i;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // The number of bytes is chosen by the thresholds 0x80, 0x800 and 0x10000.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace velmor
