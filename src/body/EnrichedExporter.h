// A Document written as text/enriched (RFC 1896). Every tag is relative to the
// base look: text style 0 and the alignment of paragraph style 0. Output lines
// are at most 78 characters.
#pragma once

#include <string>

#include "body/Document.h"

namespace velmor::body {

class TRvTextEnrichedExporter {
 public:
  std::string FixedFontName = "Courier New";
  int DefaultFontSize = 12;
  Colour DefaultColor = kBlack;
  int SizeIncrement = 2;

  std::string Export(const Document& doc) const;
};

// A colour as an enriched "Param": a name for the eight named colours, else
// "RRRR,GGGG,BBBB" in upper-case hexadecimal.
std::string EnrichedColourText(Colour c);

// Appends `text` to `line` and moves every complete line of at most 78
// characters, with its CR LF, to `out`.
void AppendEnrichedLine(std::string& out, std::string& line, std::string_view text);

}  // namespace velmor::body
