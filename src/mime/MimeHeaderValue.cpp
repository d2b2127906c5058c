/*
 * Parses structured MIME header values. The value is split at semicolons outside quotes. The first
 * item becomes the value and the others become parameters, while RFC 2231 sections are collected
 * apart. After the scan, those sections are sorted by name and index, joined, percent-decoded and
 * converted to UTF-8, and the result replaces a plain parameter of the same name. Comment removal
 * and quote stripping are separate helpers.
 */
#include "mime/MimeHeaderValue.h"

#include "mime/Charset.h"
#include "mime/EncodedWords.h"
#include "text/TextUtils.h"

#include <algorithm>

namespace velmor {
namespace {

constexpr size_t kMaxParams = 64;
constexpr int kMaxSections = 64;

// A parameter value as written: quotes removed, and inside them the escapes
// \" and \\ undone. Other backslashes stay: mailers write Windows paths
// into quoted file names without escaping them.
std::string ParamText(std::string_view raw) {
  raw = TrimView(raw);
  if (raw.empty() || raw.front() != '"') return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 1; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < raw.size() && (raw[i + 1] == '"' || raw[i + 1] == '\\')) c = raw[++i];
    out.push_back(c);
  }
  return out;
}

// One "name*N*=value" piece of an RFC 2231 parameter.
struct TSection {
  std::string base;
  int index;
  bool encoded;
  std::string value;
};

}  // namespace

// A linear search that returns the first match; names were stored lower-cased, so the lookup must
// be lower case. The static empty string gives callers a reference that stays valid.
const std::string& TMimeHeaderValue::Param(std::string_view name) const {
  static const std::string kEmpty;
  for (const auto& [n, v] : Params)
    if (n == name) return v;
  return kEmpty;
}

TMimeHeaderValue ParseMimeHeaderValue(std::string_view value) {
  TMimeHeaderValue result;
  std::vector<TSection> sections;
  bool first = true;
  size_t pos = 0;
  // Using <= means empty input still yields a first item (an empty Value), and a trailing ";"
  // yields an empty item that is then skipped.
  while (pos <= value.size()) {
    // The next item runs to a ";" outside quotes.
    size_t end = pos;
    bool quoted = false;
    while (end < value.size() && (quoted || value[end] != ';')) {
      // A backslash inside quotes skips the next character, so \" does not end the quoted run.
      if (value[end] == '\\' && quoted && end + 1 < value.size()) ++end;
      else if (value[end] == '"') quoted = !quoted;
      ++end;
    }
    std::string_view item = TrimView(value.substr(pos, end - pos));
    pos = end + 1;
    if (first) {
      first = false;
      result.Value = Unquote(item);
      continue;
    }
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = LowerAscii(TrimView(item.substr(0, eq)));
    std::string_view raw = item.substr(eq + 1);
    if (name.empty()) continue;
    size_t star = name.find('*');
    if (star != std::string::npos) {
      // RFC 2231: name*=charset'lang'text, name*0=..., name*1*=...
      TSection s {name.substr(0, star), 0, name.back() == '*', ParamText(raw)};
      std::string_view rest = std::string_view(name).substr(star + 1);
      if (!rest.empty() && rest.back() == '*') rest.remove_suffix(1);
      if (!rest.empty()) {
        // "title*01" gives index 1; a non-digit or a three-digit index drops the section.
        if (rest.size() > 2 || !std::all_of(rest.begin(), rest.end(), IsAsciiDigit)) continue;
        s.index = std::stoi(std::string(rest));
      }
      if (s.index < kMaxSections && sections.size() < kMaxParams * 4) sections.push_back(std::move(s));
      continue;
    }
    if (result.Params.size() >= kMaxParams) continue;
    std::string text = ParamText(raw);
    if (name == "name" || name == "filename") text = DecodeHeaderWords(text);
    result.Params.emplace_back(std::move(name), std::move(text));
  }
  // Join the RFC 2231 sections of each parameter; they replace a plain value.
  std::stable_sort(sections.begin(), sections.end(), [](const TSection& a, const TSection& b) {
    return a.base != b.base ? a.base < b.base : a.index < b.index;
  });
  for (size_t i = 0; i < sections.size();) {
    size_t j = i;
    std::string charset, bytes;
    int expect = 0;
    for (; j < sections.size() && sections[j].base == sections[i].base; ++j) {
      const TSection& s = sections[j];
      // With sections 0, 1 and 3, section 3 is skipped because expect is 2 when it comes.
      if (s.index != expect) continue;  // duplicate or gap: later sections are ignored
      ++expect;
      std::string_view v = s.value;
      // Only section 0 carries charset'lang'. Without two quotes the whole value is
      // percent-decoded and the charset stays empty.
      if (s.encoded && s.index == 0) {
        size_t q1 = v.find('\'');
        size_t q2 = q1 == std::string_view::npos ? q1 : v.find('\'', q1 + 1);
        if (q2 != std::string_view::npos) {
          charset = std::string(v.substr(0, q1));
          v.remove_prefix(q2 + 1);
        }
      }
      bytes += s.encoded ? PercentDecode(v) : std::string(v);
    }
    std::string text = ConvertToUtf8(bytes, charset);
    const std::string& base = sections[i].base;
    auto it = std::find_if(result.Params.begin(), result.Params.end(),
                           [&](const auto& p) { return p.first == base; });
    if (it != result.Params.end()) {
      it->second = std::move(text);
    } else if (result.Params.size() < kMaxParams) {
      result.Params.emplace_back(base, std::move(text));
    }
    i = j;
  }
  return result;
}

std::string RemoveComments(std::string_view value) {
  value = TrimView(value);
  std::string out;
  out.reserve(value.size());
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Inside a comment the escaped character is dropped with its backslash; inside quotes both are
    // kept.
    if ((quoted || depth > 0) && c == '\\' && i + 1 < value.size()) {
      if (depth == 0) {
        out.push_back(c);
        out.push_back(value[i + 1]);
      }
      ++i;
      continue;
    }
    if (depth == 0 && c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      ++depth;
      continue;
    } else if (!quoted && c == ')' && depth > 0) {
      --depth;
      continue;
    }
    if (depth == 0) out.push_back(c);
  }
  return Trim(out);
}

std::string Unquote(std::string_view text) {
  text = TrimView(text);
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace velmor
