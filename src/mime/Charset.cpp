#include "mime/Charset.h"

#include "text/TextUtils.h"
#include "text/Utf8.h"

#include <cerrno>
#include <optional>
#include <iconv.h>

namespace velmor {

namespace {

// Unicode code points of the Windows-1252 bytes 0x80 to 0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendCp1252Byte(std::string& out, unsigned char b) {
  if (b >= 0x80 && b < 0xA0) AppendUtf8(out, kCp1252High[b - 0x80]);
  else AppendUtf8(out, b);
}

// UTF-8 kept sequence by sequence; invalid bytes read as Windows-1252.
std::string RepairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8Next(s, i, cp);
    if (cp == kInvalidChar) AppendCp1252Byte(out, static_cast<unsigned char>(s[i]));
    else out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

// Charset names are short tokens; anything else is treated as unknown.
std::string NormalizeCharsetName(std::string_view charset) {
  std::string_view cs = TrimView(charset);
  // RFC 2231 language suffix: "us-ascii*en".
  if (size_t star = cs.find('*'); star != std::string_view::npos) cs = cs.substr(0, star);
  if (cs.size() >= 2 && cs.front() == '"' && cs.back() == '"') cs = cs.substr(1, cs.size() - 2);
  if (cs.size() > 40) return "?";
  for (char c : cs) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == '-' || c == '_' ||
              c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
    if (!ok) return "?";
  }
  return LowerAscii(cs);
}

bool IsLatinLabel(const std::string& cs) {
  static const char* const kNames[] = {"us-ascii", "ascii", "ansi_x3.4-1968", "iso-8859-1", "iso8859-1",
                                       "iso_8859-1", "latin1", "latin-1", "l1", "windows-1252", "cp1252",
                                       "x-cp1252", "cp819", "iso-ir-100"};
  for (const char* n : kNames)
    if (cs == n) return true;
  return false;
}

// Labels that mailers write but iconv does not know, and labels whose
// superset is what mailers really send.
const char* IconvName(const std::string& cs) {
  struct Alias { const char* label; const char* iconv; };
  static constexpr Alias kAliases[] = {
      {"ks_c_5601-1987", "CP949"}, {"ks_c_5601", "CP949"},       {"euc-kr", "CP949"},
      {"x-sjis", "SHIFT_JIS"},     {"x-euc-jp", "EUC-JP"},        {"gb2312", "GB18030"},
      {"gbk", "GB18030"},          {"x-gbk", "GB18030"},          {"iso-8859-8-i", "ISO-8859-8"},
      {"iso-8859-6-i", "ISO-8859-6"}, {"x-mac-roman", "MACINTOSH"}, {"big5-hkscs", "BIG5-HKSCS"},
  };
  for (const Alias& a : kAliases)
    if (cs == a.label) return a.iconv;
  return cs.c_str();
}

// Converts through iconv; false when the charset is unknown to it.
bool IconvToUtf8(std::string_view bytes, const std::string& charset, std::string& out) {
  iconv_t cd = ::iconv_open("UTF-8", IconvName(charset));
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  out.reserve(bytes.size() + bytes.size() / 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buf[4096];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // Invalid or truncated input: mark it and step over one byte.
    AppendUtf8(out, 0xFFFD);
    if (errno == EINVAL) break;
    ++in;
    --inLeft;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state.
  char* o = buf;
  size_t oLeft = sizeof buf;
  ::iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, static_cast<size_t>(o - buf));
  ::iconv_close(cd);
  return true;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) AppendCp1252Byte(out, static_cast<unsigned char>(c));
  return out;
}

namespace {

// The text converted, or nothing when the bytes are kept as they are.
std::optional<std::string> Converted(std::string_view bytes, std::string_view charset) {
  const std::string cs = NormalizeCharsetName(charset);
  // 7-bit charsets such as ISO-2022-JP and UTF-7 need iconv even for ASCII
  // bytes, so the ASCII shortcut is taken only for the ASCII-based labels.
  const bool utf8 = cs == "utf-8" || cs == "utf8";
  if ((cs.empty() || utf8 || IsLatinLabel(cs)) && IsAscii(bytes)) return std::nullopt;
  if (cs.empty() || utf8) {
    if (IsValidUtf8(bytes)) return std::nullopt;
    return cs.empty() ? Windows1252ToUtf8(bytes) : RepairUtf8(bytes);
  }
  if (IsLatinLabel(cs)) return Windows1252ToUtf8(bytes);
  std::string out;
  // iconv's own UTF-8 reader lets some ill-formed sequences through (lead
  // bytes beyond U+10FFFF, for a label it reads as UTF-8 such as "utf(8").
  if (cs != "?" && IconvToUtf8(bytes, cs, out)) return IsValidUtf8(out) ? out : RepairUtf8(out);
  if (IsValidUtf8(bytes)) return std::nullopt;  // an unknown charset is treated like an undeclared one
  return Windows1252ToUtf8(bytes);
}

}  // namespace

std::string ConvertToUtf8(std::string_view bytes, std::string_view charset) {
  std::optional<std::string> converted = Converted(bytes, charset);
  return converted ? std::move(*converted) : std::string(bytes);
}

void ConvertToUtf8InPlace(std::string& text, std::string_view charset) {
  if (std::optional<std::string> converted = Converted(text, charset)) text = std::move(*converted);
}

const char* BodyCharset(std::string_view text) { return IsAscii(text) ? "us-ascii" : "utf-8"; }

}  // namespace velmor
