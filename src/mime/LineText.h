// Multi-line texts as lists of lines and back. Stored texts (a mail's Text and
// Header) end every line with CR LF; files and clipboard texts may use LF.
#pragma once

#include "text/TextUtils.h"

#include <string>
#include <string_view>

namespace velmor {

class TBodyLines;

// The lines of text: a line ends at CR LF or LF (a lone CR is text). A line
// end at the very end of the text starts no further line, so "a\r\n" is one
// line and "" none.
TStringList SplitLines(std::string_view text);

// Every line followed by eol.
std::string JoinLines(const TStringList& lines, std::string_view eol = "\r\n");
std::string JoinLines(const TBodyLines& lines, std::string_view eol = "\r\n");

// Makes text, in place, what JoinLines(SplitLines(text), "\n") gives: the CR
// of every CR LF goes, and a last line without a line end gets an LF.
void ToLfLines(std::string& text);

}  // namespace velmor
