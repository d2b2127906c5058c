/*
 * Picks an importer by the body's format code and feeds it the text with the configured font. The
 * document is marked as laid out afterwards.
 */
#include "body/BodyLoad.h"

#include "body/EnrichedImporter.h"
#include "body/HtmlImporter.h"
#include "body/QuoteStyles.h"
#include "body/TextImporter.h"

namespace velmor::body {

void LoadBodyDocument(Document& doc, int format, std::string_view text, const TBodyLoadSettings& settings) {
  switch (format) {
    case 1: {
      TRvTextEnrichedImporter importer;
      importer.RichView = &doc;
      importer.PropFontName = settings.fontName;
      importer.DefaultFontSize = settings.fontSize;
      importer.LoadEnriched(text);
      // The enriched and HTML importers do not colour quotes themselves, so a separate pass runs
      // after loading. The text importer below colours them while importing.
      if (settings.colorizeQuotes) ApplyQuoteStyles(doc, false, true, 0);
      break;
    }
    case 2: {
      TRvHtmlImporter importer;
      importer.RichView = &doc;
      importer.DefaultFontName = settings.fontName;
      importer.DefaultFontSize = settings.fontSize;
      importer.LoadHtml(text);
      if (settings.colorizeQuotes) ApplyQuoteStyles(doc, false, true, 0);
      break;
    }
    default: {
      TRvTextImporter importer;
      importer.RichView = &doc;
      importer.DefaultFontName = settings.fontName;
      importer.DefaultFontSize = settings.fontSize;
      importer.ColorizeQuotes = settings.colorizeQuotes;
      importer.MaxQuoteLength = settings.maxQuoteLength;
      // Format 3 and every unknown code share this importer: 3 is read as flowed text, anything
      // else as plain.
      if (format == 3) importer.LoadFlowed(text);
      else importer.LoadText(text);
      break;
    }
  }
  doc.Format();
}

}  // namespace velmor::body
