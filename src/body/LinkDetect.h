// Link detection shared by the body importers: addresses in a piece of text
// become hyperlink runs whose target is the address itself.
#pragma once

#include <cstddef>
#include <string_view>

#include "body/Document.h"

namespace velmor::body {

// Where a link starts in `text` (letters compared exactly), or npos. Only
// http://, https://, ftp://, mailto: and news: start one; a text shorter than
// 8 characters holds none, and a link never starts in its last 7.
size_t FindLinkStart(std::string_view text);

// Adds `text` in `style`, each link in it in `linkStyle`. The first run starts
// a paragraph when `newParagraph` is set, which is then cleared. An empty text
// adds an empty run only when a paragraph is due.
void AddTextWithLinks(Document& doc, std::string_view text, int style, int linkStyle,
                      int paraStyle, bool& newParagraph);

}  // namespace velmor::body
