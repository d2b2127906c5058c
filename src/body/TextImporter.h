// Plain and flowed (format=flowed) mail text into a Document: quote levels,
// quote colours, re-wrapping of quoted flowed paragraphs and link detection.
#pragma once

#include <string>
#include <string_view>

#include "body/Document.h"

namespace velmor::body {

class TRvTextImporter {
 public:
  Document* RichView = nullptr;  // the document to fill; nothing happens without one
  std::string DefaultFontName = "Times New Roman";
  int DefaultFontSize = 12;
  Colour DefaultColor = kBlack;
  int MaxQuoteLength = 72;  // width to which quoted flowed paragraphs are re-wrapped
  bool ColorizeQuotes = false;
  bool StrictFlowed = false;

  void LoadText(std::string_view text) { ImportPlain(text, false, 0); }
  void AppendText(std::string_view text) { ImportPlain(text, true, 0); }
  void AppendQuotedText(std::string_view text) { ImportPlain(text, true, 1); }
  void LoadFlowed(std::string_view text) { ImportFlowed(text, false, 0); }
  void AppendFlowed(std::string_view text) { ImportFlowed(text, true, 0); }
  void AppendQuotedFlowed(std::string_view text) { ImportFlowed(text, true, 1); }

  // The style a quote level is shown in.
  int StyleOfLevel(int level) const;
  int LinkStyle() const { return ColorizeQuotes ? 6 : 1; }

 private:
  void Begin(bool append);
  void ImportPlain(std::string_view text, bool append, int extraLevel);
  void ImportFlowed(std::string_view text, bool append, int extraLevel);
  void AddParagraph(std::string_view text, int level);
};

// Characters of the default font that fit a control `widthPixels` wide, for
// MaxQuoteLength: width ÷ (font size × pixels per inch ÷ 130), at least 20.
int CharactersPerLine(int widthPixels, int fontSize, int pixelsPerInch);

}  // namespace velmor::body
