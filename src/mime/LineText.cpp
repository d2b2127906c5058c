#include "mime/LineText.h"

namespace velmor {

TStringList SplitLines(std::string_view text) {
  TStringList lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    size_t end = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
    lines.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

std::string JoinLines(const TStringList& lines, std::string_view eol) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + eol.size();
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += eol;
  }
  return text;
}

}  // namespace velmor
