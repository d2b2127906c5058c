// A stored mail body (its text and Format code) into a Document for showing
// or printing: plain and flowed text through the text importer, enriched
// text and HTML through theirs followed by the quote pass when quotes are
// coloured.
#pragma once

#include "body/Document.h"

#include <string>
#include <string_view>

namespace velmor::body {

struct TBodyLoadSettings {
  std::string fontName = "Arial";  // "DefFontType"
  int fontSize = 10;               // "DefFontSize"
  bool colorizeQuotes = true;      // "ColorizeQuotes"; printing never colours
  int maxQuoteLength = 72;         // characters per line for re-wrapped quotes
};

// Format codes: 0 plain, 1 enriched, 2 HTML, 3 flowed; any other is plain.
void LoadBodyDocument(Document& doc, int format, std::string_view text, const TBodyLoadSettings& settings);

}  // namespace velmor::body
