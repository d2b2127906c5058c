// Reading one field out of a block of header lines.
#pragma once

#include "text/TextUtils.h"

#include <string>
#include <string_view>

namespace velmor {

// The unfolded, trimmed value of the first field called name (compared without
// regard to ASCII case), or "" when there is none. A line's field name is the
// text before its first colon, as it stands (a line without a colon has an
// empty name). Continuation lines (non-empty, beginning with a blank or a tab)
// are appended as their first character followed by the trimmed line. The
// lines need not end at an empty line. The value is raw: encoded words are
// not decoded (see DecodeHeaderWords).
std::string GetHeaderField(const TStringList& lines, std::string_view name);

// True for a line that continues the field above it: not empty and beginning
// with a blank or a tab.
inline bool IsContinuationLine(std::string_view line) { return !line.empty() && IsBlankOrTab(line[0]); }

}  // namespace velmor
