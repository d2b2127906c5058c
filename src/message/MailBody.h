// A mail body between its stored text and the document the editor shows:
// loading a body in its format, appending a quoted body below a reply's
// header, writing the document back in a format, and the signature lines.
//
// Formats are the store's codes: 0 plain text, 1 enriched, 2 HTML, 3 flowed.
#pragma once

#include "body/Document.h"

#include <string>
#include <string_view>

namespace velmor {

// Mail format codes.
enum TMailFormat : int { mfPlain = 0, mfEnriched = 1, mfHtml = 2, mfFlowed = 3 };

// The default look of an edited body ("DefFontType", "DefFontSize", "ColorizeQuotes").
struct TBodyLook {
  std::string fontName = "Arial";
  int fontSize = 10;
  bool colorizeQuotes = true;
};

// Replaces doc with body read by the importer of format (an unknown code is
// read as plain text).
void LoadMailBody(body::Document& doc, std::string_view text, int format, const TBodyLook& look);

// Appends body in its format below what doc holds. With quote, every line of
// a plain or flowed body gets one more quote level and every paragraph of an
// enriched or HTML body a ">" before its first text.
void AppendMailBody(body::Document& doc, std::string_view text, int format, const TBodyLook& look, bool quote);

// Appends plain text (a signature, a template) as new paragraphs in text
// style 0, one per line (CR LF, LF or CR ends a line).
void AppendPlainParagraphs(body::Document& doc, std::string_view text);

// doc written in format: flowed text with lines of at most 70 characters for
// plain and flowed, text/enriched, or HTML.
std::string WriteMailBody(const body::Document& doc, int format);

// The signature file title of the "Sigs" folder as text, or "" when it cannot
// be read (an unreadable signature adds nothing). At most 1 MiB is read.
std::string ReadSignatureText(const std::string& dataDir, const std::string& title);

}  // namespace velmor
