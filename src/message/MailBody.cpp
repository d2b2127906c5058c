/*
 * Converts mail bodies between their stored text and the editor's document. Loading replaces the
 * document through the shared body loader. Appending picks an importer by format code and styles
 * only the newly added items as quotes. Writing picks the matching exporter. Plain-text paragraphs
 * and signature files are read separately, the signature with a size cap.
 */
#include "message/MailBody.h"

#include "app/Signatures.h"
#include "body/BodyLoad.h"
#include "body/EnrichedExporter.h"
#include "body/EnrichedImporter.h"
#include "body/HtmlExporter.h"
#include "body/HtmlImporter.h"
#include "body/QuoteStyles.h"
#include "body/TextExporter.h"
#include "body/TextImporter.h"
#include "platform/Files.h"
#include "text/TextUtils.h"

#include <fstream>

namespace velmor {

namespace {

// Appends text in its format below what doc holds; with quote, one quote
// level more.
void AppendImported(body::Document& doc, std::string_view text, int format, const TBodyLook& look, bool quote) {
  // This is the index of the first item the importer will add, so ApplyQuoteStyles touches only
  // the appended body and leaves the reply header above it alone.
  const size_t first = doc.items.size();
  switch (format) {
    case mfEnriched: {
      body::TRvTextEnrichedImporter imp;
      imp.RichView = &doc;
      imp.PropFontName = look.fontName;
      imp.DefaultFontSize = look.fontSize;
      imp.AppendEnriched(text);
      body::ApplyQuoteStyles(doc, quote, look.colorizeQuotes, first);
      break;
    }
    case mfHtml: {
      body::TRvHtmlImporter imp;
      imp.RichView = &doc;
      imp.DefaultFontName = look.fontName;
      imp.DefaultFontSize = look.fontSize;
      imp.ClearDocument = false;
      imp.AppendHtml(text);
      body::ApplyQuoteStyles(doc, quote, look.colorizeQuotes, first);
      break;
    }
    // Plain text, flowed text and any unknown code go through the text importer, which takes the
    // quote level and colouring itself, so no ApplyQuoteStyles pass follows.
    default: {
      body::TRvTextImporter imp;
      imp.RichView = &doc;
      imp.DefaultFontName = look.fontName;
      imp.DefaultFontSize = look.fontSize;
      imp.ColorizeQuotes = look.colorizeQuotes;
      if (format == mfFlowed) {
        if (quote) imp.AppendQuotedFlowed(text);
        else imp.AppendFlowed(text);
      } else {
        if (quote) imp.AppendQuotedText(text);
        else imp.AppendText(text);
      }
      break;
    }
  }
  doc.Format();
}

}  // namespace

void LoadMailBody(body::Document& doc, std::string_view text, int format, const TBodyLook& look) {
  // One loader for every window that shows a stored body (preview, print,
  // editor): quotes re-wrapped and coloured the same everywhere.
  body::TBodyLoadSettings settings;
  settings.fontName = look.fontName;
  settings.fontSize = look.fontSize;
  settings.colorizeQuotes = look.colorizeQuotes;
  body::LoadBodyDocument(doc, format, text, settings);
}

void AppendMailBody(body::Document& doc, std::string_view text, int format, const TBodyLook& look, bool quote) {
  AppendImported(doc, text, format, look, quote);
}

void AppendPlainParagraphs(body::Document& doc, std::string_view text) {
  // A paragraph needs text style 0 and paragraph style 0 to exist, so an empty document gets
  // default ones first.
  if (doc.textStyles.empty()) doc.AddTextStyle({});
  if (doc.paraStyles.empty()) doc.AddParaStyle({});
  size_t start = 0;
  // Example: for "a\r\nb\n" (size 5), "a" is added, the two-byte CR LF moves start to 3, "b" is
  // added, and start then reaches 5 and the loop stops. An empty text adds one empty paragraph.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    doc.AddText(std::string(text.substr(start, end - start)), 0, 0, true);
    if (end == text.size()) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (start == text.size()) break;  // a final line end adds no empty paragraph
  }
}

std::string WriteMailBody(const body::Document& doc, int format) {
  switch (format) {
    case mfEnriched: return body::TRvTextEnrichedExporter().Export(doc);
    case mfHtml: return body::TRvHtmlExporter().Export(doc);
    default: {
      body::TRvTextExporter exp;
      exp.MaxLength = 70;
      return exp.Export(doc);
    }
  }
}

std::string ReadSignatureText(const std::string& dataDir, const std::string& title) {
  if (!CheckSignatureTitle(Trim(title)).empty()) return {};  // never a path
  std::ifstream in(JoinPath(SignatureDir(dataDir), Trim(title) + ".txt"), std::ios::binary);
  if (!in) return {};
  // At most kMaxSignatureFileSize bytes are read into a buffer of that size, which is then shrunk
  // to the count actually read. A longer file is cut, and a shorter one raises no error.
  std::string data(kMaxSignatureFileSize, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

}  // namespace velmor
