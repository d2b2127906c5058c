// text/enriched (RFC 1896) into a Document. Text styles are shared: a run uses
// the existing style with its exact look and a new one is made only when none
// exists. A body that is too large or too deeply nested is cut, and the cut is
// shown as a notice paragraph.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "body/Document.h"

namespace velmor::body {

// Shown in place of the part of an enriched body that is not imported.
inline constexpr std::string_view kEnrichedCapNotice =
    "[The rest of this message is not shown: it is too large or too deeply nested.]";

class TRvTextEnrichedImporter {
 public:
  Document* RichView = nullptr;
  std::string PropFontName = "Times New Roman";
  std::string FixedFontName = "Courier New";
  int DefaultFontSize = 12;
  Colour DefaultColor = kBlack;
  int SizeIncrement = 2;  // step of "Bigger" and "Smaller"

  // Limits of one import; what lies beyond them is replaced by the notice.
  size_t MaxTextBytes = 4u << 20;
  size_t MaxNesting = 64;  // open colours, alignments and size steps together
  size_t MaxRuns = 20000;  // items this import adds

  // Clears the document and its text styles, imports and formats.
  void LoadEnriched(std::string_view text);
  // Imports at the end, keeping the text styles; does not format.
  void AppendEnriched(std::string_view text);

 private:
  void Import(std::string_view text, bool append);
};

// The colour of an enriched "Param": a name, or three hexadecimal numbers.
Colour ParseEnrichedColour(std::string_view value);

}  // namespace velmor::body
