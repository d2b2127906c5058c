// An HTML mail body into a Document, sanitised: the HTML5 parser (gumbo)
// builds the tree and only text, links with a safe target, pictures with a
// cid:, http: or https: source, and the look of text and paragraphs (fonts,
// sizes, colours, bold, italic, underline, fixed pitch, alignment, indents,
// quote levels of <blockquote>, lists, line breaks) are taken from it. Scripts,
// styles, forms, frames, objects, embedded SVG and MathML, event attributes
// and every other attribute never reach the document; nothing is loaded: a
// picture stays a reference that a display asks its resource gate for.
//
// A body that is too large, too deeply nested or gives too many runs is cut
// before it reaches the document, and a notice paragraph says so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "body/Document.h"

namespace velmor::body {

// Shown in place of the part of an HTML body that is not imported.
inline constexpr std::string_view kHtmlCapNotice =
    "[The rest of this message is not shown: it is too large or too deeply nested.]";

class TRvHtmlImporter {
 public:
  Document* RichView = nullptr;  // nothing happens without one
  bool ClearDocument = true;     // false when appending (a reply's quoted body)
  bool SeparateLines = false;    // <br> starts a new paragraph instead of a line
  std::string DefaultFontName = "Times New Roman";
  std::string DefaultCFontName = "Courier New";  // fixed-pitch text (<pre>, <tt>, <code>)
  int DefaultFontSize = 12;
  int DefaultCFontSize = 10;
  Colour DefaultColor = kBlack;
  Colour DefaultLinkCol = kLinkBlue;
  bool DefaultLinkUnderline = true;
  Colour DefaultBGColor{255, 255, 255};

  // Limits of one import; what lies beyond them is replaced by the notice.
  size_t MaxTextBytes = 8u << 20;
  size_t MaxNesting = 256;  // open elements (estimated before parsing, counted while walking)
  size_t MaxRuns = 500000;  // items this import adds

  // Clears the document and its styles (unless ClearDocument is false),
  // imports and formats.
  void LoadHtml(std::string_view html);
  // Imports at the end, keeping the document and its text styles; does not
  // format (the caller runs the quote pass first).
  void AppendHtml(std::string_view html);

 private:
  void Import(std::string_view html, bool append);
};

// Where `html` has to be cut so that no more than `maxDepth` elements are
// open at once, estimated from its tags without parsing (an overestimate: an
// end tag closes only the innermost open element of its name), or npos.
// Guards the parser, whose work grows with the square of the nesting depth.
size_t HtmlNestingCut(std::string_view html, size_t maxDepth);

// An HTML or CSS colour: "#rgb", "#rrggbb", "rgb(r, g, b)" or one of the
// sixteen HTML colour names; false when the text is none of these.
bool ParseHtmlColour(std::string_view text, Colour& out);

}  // namespace velmor::body
