/*
 * Converts between multi-line text and lists of lines: SplitLines cuts at each LF and drops a CR
 * just before it, JoinLines puts eol after every line, and ToLfLines gives the text LF line ends
 * in place.
 */
#include "mime/LineText.h"

#include "mime/BodyLines.h"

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
    // The lf > start test keeps the CR check inside the current line, so an empty line "\n" gives
    // "".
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

std::string JoinLines(const TBodyLines& lines, std::string_view eol) {
  if (eol == "\r\n") return lines.Text();
  std::string text;
  text.reserve(lines.Text().size());
  for (std::string_view line : lines) (text += line) += eol;
  return text;
}

void ToLfLines(std::string& text) {
  size_t write = 0;
  for (size_t read = 0; read < text.size(); ++read) {
    // Only a CR directly before an LF is dropped; a lone CR stays as text, as in SplitLines.
    if (text[read] == '\r' && read + 1 < text.size() && text[read + 1] == '\n') continue;
    text[write++] = text[read];
  }
  text.resize(write);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
}

}  // namespace velmor
