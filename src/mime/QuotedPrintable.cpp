#include "mime/QuotedPrintable.h"

namespace velmor {

bool DecodeQuotedPrintableAppend(std::string_view line, std::string& out) {
  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    // Copy the run up to the next "=" in one step.
    size_t eq = line.find('=', i);
    if (eq == std::string_view::npos) {
      out.append(line.substr(i));
      return false;
    }
    out.append(line.substr(i, eq - i));
    if (eq + 1 >= n) return true;  // "=" at the end: soft break
    char c1 = line[eq + 1];
    if (c1 == '\r' || c1 == '\n') {
      // Soft break inside the text: drop "=" and the line break, go on.
      i = eq + 1;
      if (line[i] == '\r') ++i;
      if (i < n && line[i] == '\n') ++i;
      if (i >= n) return true;
      continue;
    }
    if (eq + 2 >= n) return false;  // "=" and one character: decoding ends
    int hi = HexValue(c1), lo = HexValue(line[eq + 2]);
    out.push_back(hi >= 0 && lo >= 0 ? static_cast<char>(hi * 16 + lo) : '@');
    i = eq + 3;
  }
  return false;
}

std::string DecodeQuotedPrintable(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  DecodeQuotedPrintableAppend(line, out);
  return out;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr long kMaxEncodedLine = 75;  // plus the soft-break "=": 76

bool KeepsAsIs(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126 && c != '='); }

// The cut for an encoded line longer than the limit: the length of the piece
// to emit before the soft break.
long QpCut(const std::string& s) {
  // Last tab or blank at 1-based positions 2 to 75.
  for (long p = kMaxEncodedLine; p >= 2; --p) {
    char c = s[static_cast<size_t>(p - 1)];
    if (c == ' ' || c == '\t') return p;
  }
  long cut = kMaxEncodedLine;
  // Do not split an "=XY" escape: move the cut before it.
  for (long k = 1; k <= 2; ++k)
    if (s[static_cast<size_t>(cut - k)] == '=') return cut - k;
  return cut;
}

}  // namespace

void EncodeQuotedPrintableLines(const TStringList& lines, TStringList& out) {
  std::string enc;
  for (const std::string& raw : lines) {
    std::string_view line = raw;
    while (!line.empty() && IsTrimChar(line.back())) line.remove_suffix(1);
    enc.clear();
    for (char ch : line) {
      auto c = static_cast<unsigned char>(ch);
      if (KeepsAsIs(c)) {
        enc.push_back(ch);
      } else {
        enc.push_back('=');
        enc.push_back(kHexDigits[c >> 4]);
        enc.push_back(kHexDigits[c & 15]);
      }
    }
    std::string_view rest = enc;
    while (static_cast<long>(rest.size()) > kMaxEncodedLine) {
      std::string piece(rest.substr(0, static_cast<size_t>(kMaxEncodedLine)));
      long cut = QpCut(piece);
      piece.resize(static_cast<size_t>(cut));
      piece.push_back('=');
      out.push_back(std::move(piece));
      rest.remove_prefix(static_cast<size_t>(cut));
    }
    out.emplace_back(rest);
  }
}

void WrapPlainLines(const TStringList& lines, TStringList& out) {
  constexpr long kMax = 79;
  for (const std::string& line : lines) {
    std::string_view rest = line;
    while (static_cast<long>(rest.size()) > kMax) {
      long cut = 0;
      for (long p = kMax; p >= 2; --p) {
        char c = rest[static_cast<size_t>(p - 1)];
        if (c == ' ' || c == '\t' || c == '>') {
          cut = p;
          break;
        }
      }
      if (cut > 0) {
        out.emplace_back(rest.substr(0, static_cast<size_t>(cut)));
      } else {
        cut = kMax;
        std::string_view piece = rest.substr(0, static_cast<size_t>(cut));
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        out.emplace_back(piece);
      }
      rest.remove_prefix(static_cast<size_t>(cut));
    }
    out.emplace_back(rest);
  }
}

}  // namespace velmor
