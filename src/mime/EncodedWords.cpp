#include "mime/EncodedWords.h"

#include "mime/Base64.h"
#include "mime/Charset.h"
#include "text/TextUtils.h"
#include "text/Utf8.h"

#include <algorithm>

namespace velmor {

namespace {

// Longest head ("=?charset?X?") looked for. Real charset names are short; the
// allowance covers careless mailers while keeping the scan linear when a
// value is full of "=?" that begin no word. The encoded text itself needs no
// bound: a word that parses takes its text up to the next "?=" (or the end of
// the value) and the scan goes on after it, so every byte is looked at once.
constexpr size_t kMaxWordHead = 2048;

struct TWord {
  std::string_view charset;
  char encoding = 0;  // 'B' or 'Q'
  std::string_view text;
  size_t end = 0;  // index after "?=", or the value's size for an unclosed word
};

// Parses an encoded word starting at value[i] == '='. Its text runs to the
// next "?=", or to the end of the value when no "?=" closes it: mailers that
// cut a long subject lose the closing "?=", and the rest is still encoded.
bool ParseWord(std::string_view value, size_t i, TWord& w) {
  if (i + 1 >= value.size() || value[i] != '=' || value[i + 1] != '?') return false;
  std::string_view v = value.substr(i);
  size_t q1 = v.substr(0, kMaxWordHead).find('?', 2);
  if (q1 == std::string_view::npos || q1 + 2 >= v.size() || v[q1 + 2] != '?') return false;
  std::string_view cs = v.substr(2, q1 - 2);
  for (char c : cs)
    if (IsTrimChar(c)) return false;
  char enc = ToUpperAscii(v[q1 + 1]);
  if (enc != 'B' && enc != 'Q') return false;
  const size_t start = q1 + 3;
  const size_t close = v.find("?=", start);
  w.charset = cs;
  w.encoding = enc;
  if (close == std::string_view::npos) {
    w.text = v.substr(start);
    w.end = value.size();
  } else {
    w.text = v.substr(start, close - start);
    w.end = i + close + 2;
  }
  return true;
}

void DecodeQ(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      out.push_back(hi >= 0 && lo >= 0 ? static_cast<char>(hi * 16 + lo) : ' ');
      i += 2;
    } else {
      out.push_back(c);
    }
  }
}

class TDecodedValue {
public:
  explicit TDecodedValue(size_t hint) { out_.reserve(hint); }
  void Plain(std::string_view s) {
    FlushWords();
    plain_.append(s);
  }
  void Word(std::string_view charset, std::string_view bytes) {
    FlushPlain();
    // Bytes of adjacent words in one charset are converted together: careless
    // mailers split multi-byte characters across words.
    if (!words_.empty() && !EqualsNoCase(charset, charset_)) FlushWords();
    charset_.assign(charset);
    words_.append(bytes);
  }
  std::string Finish() {
    FlushPlain();
    FlushWords();
    std::erase_if(out_, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return std::move(out_);
  }

private:
  void FlushPlain() {
    if (plain_.empty()) return;
    out_ += ConvertToUtf8(plain_, "");
    plain_.clear();
  }
  void FlushWords() {
    if (words_.empty()) return;
    out_ += ConvertToUtf8(words_, charset_);
    words_.clear();
  }
  std::string out_, plain_, words_, charset_;
};

}  // namespace

std::string DecodeHeaderWords(std::string_view value) {
  if (value.find("=?") == std::string_view::npos && IsAscii(value) &&
      value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos)
    return std::string(value);

  TDecodedValue result(value.size());
  std::string bytes;
  const size_t n = value.size();
  size_t i = 0;
  bool afterWord = false;
  TWord w;
  while (i < n) {
    if (value[i] == '=' && ParseWord(value, i, w)) {
      bytes.clear();
      if (w.encoding == 'B') {
        TBase64Decoder d;
        d.Decode(w.text, bytes);
        // The decoded text of a B word ends at its first zero byte.
        if (size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
      } else {
        DecodeQ(w.text, bytes);
      }
      result.Word(w.charset, bytes);
      i = w.end;
      afterWord = true;
      continue;
    }
    if (IsBlankOrTab(value[i]) || value[i] == '\r' || value[i] == '\n') {
      size_t j = i;
      while (j < n && (IsBlankOrTab(value[j]) || value[j] == '\r' || value[j] == '\n')) ++j;
      if (afterWord && j < n && ParseWord(value, j, w)) {
        i = j;  // white space between two encoded words is dropped
        continue;
      }
      result.Plain(value.substr(i, j - i));
      i = j;
      afterWord = false;
      continue;
    }
    // Plain text up to the next white space or the next "=".
    size_t j = i + 1;
    while (j < n && !IsBlankOrTab(value[j]) && value[j] != '\r' && value[j] != '\n' && value[j] != '=') ++j;
    result.Plain(value.substr(i, j - i));
    i = j;
    afterWord = false;
  }
  return result.Finish();
}

namespace {

bool QSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
         c == '+' || c == '-' || c == '/' || c == ' ';
}

}  // namespace

std::string EncodeHeaderWords(std::string_view text, int usedColumns) {
  std::string clean(text);
  std::erase_if(clean, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  if (IsAscii(clean) && clean.find("=?") == std::string::npos) return clean;
  // Text that is not valid UTF-8 is read as undeclared text first, so that
  // every word declares the truth.
  if (!IsValidUtf8(clean)) clean = ConvertToUtf8(clean, "");

  size_t qLen = 0;
  for (char c : clean) qLen += QSafe(static_cast<unsigned char>(c)) ? 1 : 3;
  const bool useB = (clean.size() + 2) / 3 * 4 < qLen;
  constexpr std::string_view kOpenB = "=?UTF-8?B?", kOpenQ = "=?UTF-8?Q?";
  constexpr long kOverhead = 12;  // "=?UTF-8?X?" and "?="
  constexpr long kLine = 76;

  std::string out;
  constexpr long kMaxWord = 75;  // RFC 2047's limit for one encoded word
  // When fewer than 24 columns are left on the first line, the first word
  // still takes 24 and that line runs longer; callers start values early.
  long room = std::clamp<long>(kLine - usedColumns, kOverhead + 12, kMaxWord);
  size_t i = 0;
  std::string chunk;
  while (i < clean.size()) {
    // Take whole characters while the word fits.
    size_t start = i, encodedLen = 0;
    while (i < clean.size()) {
      size_t len = Utf8SequenceLength(clean, i);
      size_t add = 0;
      if (useB) {
        size_t bytes = i + len - start;
        add = (bytes + 2) / 3 * 4 - encodedLen;
      } else {
        for (size_t k = 0; k < len; ++k) add += QSafe(static_cast<unsigned char>(clean[i + k])) ? 1 : 3;
      }
      if (static_cast<long>(encodedLen + add) + kOverhead > room && i > start) break;
      encodedLen += add;
      i += len;
    }
    if (!out.empty()) out += "\r\n ";
    std::string_view bytes = std::string_view(clean).substr(start, i - start);
    if (useB) {
      out += kOpenB;
      out += Base64Encode(bytes);
    } else {
      out += kOpenQ;
      for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
          out.push_back('_');
        } else if (QSafe(c)) {
          out.push_back(ch);
        } else {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out.push_back('=');
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        }
      }
    }
    out += "?=";
    room = kMaxWord;  // a folded line is one blank and one word
  }
  return out;
}

}  // namespace velmor
