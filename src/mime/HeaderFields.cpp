/*
 * Scans header lines for one field and unfolds its continuation lines into a single trimmed value.
 */
#include "mime/HeaderFields.h"

namespace velmor {

std::string GetHeaderField(const TStringList& lines, std::string_view name) {
  const size_t n = lines.size();
  for (size_t i = 0; i < n; ++i) {
    std::string_view line = lines[i];
    size_t colon = line.find(':');
    std::string_view fieldName = colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
    if (!EqualsNoCase(fieldName, name)) {
      while (i + 1 < n && IsContinuationLine(lines[i + 1])) ++i;
      continue;
    }
    std::string value(colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
    while (i + 1 < n && IsContinuationLine(lines[i + 1])) {
      ++i;
      value.push_back(lines[i][0]);
      value.append(TrimView(lines[i]));
    }
    return Trim(value);
  }
  return {};
}

}  // namespace velmor
