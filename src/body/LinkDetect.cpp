/*
 * Splits plain text into ordinary runs and link runs added to a Document. FindLinkStart finds each
 * address, and AddTextWithLinks cuts it off and searches the rest again. The shared newParagraph
 * flag is cleared after the first run added.
 */
#include "body/LinkDetect.h"

#include <string>

namespace velmor::body {

namespace {
constexpr std::string_view kLinkSchemes[] = {"http://", "https://", "ftp://", "mailto:", "news:"};
constexpr size_t kMinLinkText = 8;
}  // namespace

size_t FindLinkStart(std::string_view text) {
  if (text.size() < kMinLinkText) return std::string_view::npos;
  for (size_t i = 0; i + kMinLinkText <= text.size(); ++i) {
    const char c = text[i];
    // Only these four letters begin a scheme, so other positions skip the string comparisons.
    if (c != 'h' && c != 'f' && c != 'm' && c != 'n') continue;
    // A scheme alone ("news: today", "see http:// below") is no link: a
    // target must follow it.
    for (std::string_view scheme : kLinkSchemes)
      if (text.substr(i).starts_with(scheme) && i + scheme.size() < text.size() &&
          text[i + scheme.size()] != ' ' && text[i + scheme.size()] != '\t')
        return i;
  }
  return std::string_view::npos;
}

void AddTextWithLinks(Document& doc, std::string_view text, int style, int linkStyle,
                      int paraStyle, bool& newParagraph) {
  for (;;) {
    const size_t start = FindLinkStart(text);
    if (start == std::string_view::npos) break;
    if (start > 0) {
      doc.AddText(std::string(text.substr(0, start)), style, paraStyle, newParagraph);
      newParagraph = false;
    }
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string link(text.substr(start, end - start));
    doc.AddLink(link, link, linkStyle, style, paraStyle, newParagraph);
    newParagraph = false;
    text.remove_prefix(end);
  }
  if (!text.empty() || newParagraph) {
    doc.AddText(std::string(text), style, paraStyle, newParagraph);
    newParagraph = false;
  }
}

}  // namespace velmor::body
