/*
 * Builds new strings, or for TrimView a view, from byte strings in a single left-to-right pass:
 * trimming, ASCII case mapping and comparison, tag stripping, substring replacement and
 * percent-decoding.
 */
#include "text/TextUtils.h"

namespace velmor {

// The result is a view into s and is only valid while s's storage lives; input made only of trim
// characters gives an empty view.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimChar(s[b])) ++b;
  while (e > b && IsTrimChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsTrimChar(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ToLowerAscii(c);
  return r;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ToUpperAscii(c);
  return r;
}

// Bytes of 0x80 and above must match exactly, since ToLowerAscii leaves them alone.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Nesting is counted, so "a<b<c>d>e" gives "a e": only the outermost close emits the blank.
std::string StripAngleGroups(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  long depth = 0;
  size_t open = 0;  // where the outermost open group began
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '<') {
      if (depth++ == 0) open = i;
    } else if (c == '>' && depth > 0) {
      if (--depth == 0) out.push_back(' ');
    } else if (depth == 0) {
      out.push_back(c);
    }
  }
  // A group that never closes is no tag: "price < 100" is text to be found.
  if (depth > 0) out.append(s.substr(open));
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  // Scanning resumes after each hit, so "aa" in "aaa" matches once and a "to" that contains "from"
  // cannot loop.
  for (size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(s.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(s.substr(pos));
  return out;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The i + 2 check ensures both digits exist: "%41" gives "A", but a trailing "%4" is copied
    // unchanged.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace velmor
