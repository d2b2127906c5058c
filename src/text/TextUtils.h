// Byte-string helpers shared by the mail code. Case mapping and comparison are
// ASCII-only and byte-wise: bytes >= 0x80 (UTF-8 sequences) are never changed
// or folded, and nothing depends on the process locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// A list of text lines without their line ends, as headers and bodies are kept.
using TStringList = std::vector<std::string>;

// True for the characters that trimming removes: codes 0 to 32.
constexpr bool IsTrimChar(char c) { return static_cast<unsigned char>(c) <= 32; }
constexpr bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Value of a hexadecimal digit (either case), or -1.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Removes leading and trailing characters with codes 0 to 32.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);

std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

// ASCII case-insensitive equality and prefix test.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// True when every byte is below 0x80.
bool IsAscii(std::string_view s);

// Replaces every outermost group from "<" to its matching ">" by one blank. A
// ">" with no open group is kept, and so is a "<" whose group never closes,
// with everything after it: only closed groups are tags. Used to strip tags
// from HTML text before searching it. Linear.
std::string StripAngleGroups(std::string_view s);

// Every occurrence of from in s replaced by to, left to right; replaced text
// is not searched again. An empty from changes nothing.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Every "%" followed by two hexadecimal digits replaced by the byte they give
// (RFC 3986 percent-encoding); any other "%" is kept as it stands.
std::string PercentDecode(std::string_view s);

}  // namespace velmor
