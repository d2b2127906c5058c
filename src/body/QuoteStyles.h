// Quote levels after an import that does not know them (enriched, HTML), and
// the way back before a document is sent.
#pragma once

#include <cstddef>

#include "body/Document.h"

namespace velmor::body {

// From item `firstItem` on: optionally puts ">" before the first text of every
// line, takes each line's level from its leading ">" characters (at most 5)
// and gives its text in the base look (style 0 or one like it) the style of
// that level: a quote colour when `colorize`, else style 0.
void ApplyQuoteStyles(Document& doc, bool addQuoteMarks, bool colorize, size_t firstItem);

// Every text style in one of the quote colours becomes black.
void ResetQuoteColours(Document& doc);

}  // namespace velmor::body
