// A Document written as HTML for the editor's HTML mail. Every text and
// attribute value is escaped; only links with a safe target and pictures with
// a cid:, http: or https: source are written. Looks are written relative to
// text style 0 (the reader's default font), quote levels as nested
// <blockquote type="cite">, so that TRvHtmlImporter reads the same document
// back.
#pragma once

#include <string>
#include <string_view>

#include "body/Document.h"

namespace velmor::body {

class TRvHtmlExporter {
 public:
  Colour LinkColour = kLinkBlue;  // the look links are read in; only what differs is written
  bool LinkUnderline = true;

  std::string Export(const Document& doc) const;
};

// `text` with &, <, >, " and ' written as character references.
std::string HtmlEscape(std::string_view text);

}  // namespace velmor::body
