/*
 * Gives a document's text quote levels after an import: ApplyQuoteStyles reads each line's level
 * from its leading '>' characters and restyles its base-look text to that level's style.
 * ResetQuoteColours recolours the quote-coloured styles black. Both change the document in place.
 */
#include "body/QuoteStyles.h"

#include <algorithm>

namespace velmor::body {

void ApplyQuoteStyles(Document& doc, bool addQuoteMarks, bool colorize, size_t firstItem) {
  if (doc.textStyles.empty()) return;
  // Slot 0 is level 0, which keeps style 0; without colorize every slot stays 0, so restyled text
  // goes back to style 0.
  int levelStyle[kMaxQuoteColourLevel + 1] = {0, 0, 0, 0, 0, 0};
  if (colorize) {
    for (int level = 1; level <= kMaxQuoteColourLevel; ++level) {
      TextStyle quote;
      quote.fontName = doc.textStyles[0].fontName;
      quote.size = doc.textStyles[0].size;
      quote.colour = kQuoteColours[level - 1];
      levelStyle[level] = doc.AddTextStyle(quote);
    }
  }
  const TextStyle base = doc.textStyles[0];
  int level = 0;
  for (size_t i = firstItem; i < doc.items.size(); ++i) {
    Item& item = doc.items[i];
    if (item.kind != ItemKind::Text) continue;
    if (item.StartsLine()) {
      if (addQuoteMarks) item.text.insert(0, 1, '>');
      const size_t marks = item.text.find_first_not_of('>');
      const size_t count = marks == std::string::npos ? item.text.size() : marks;
      // The level holds for every later item of the same line. Example without added marks: "> >
      // x" stops counting at the blank and gives level 1.
      level = static_cast<int>(std::min<size_t>(count, kMaxQuoteColourLevel));
    }
    const bool baseLook = item.style == 0 || (item.style >= 0 &&
                                              static_cast<size_t>(item.style) < doc.textStyles.size() &&
                                              doc.textStyles[item.style].SameLook(base));
    if (baseLook) item.style = levelStyle[level];
  }
  doc.formatted = false;
}

void ResetQuoteColours(Document& doc) {
  for (TextStyle& style : doc.textStyles)
    if (IsQuoteColour(style.colour)) style.colour = kBlack;
}

}  // namespace velmor::body
