/*
 * Implements the body document's helpers: link-target filtering, style comparison, table-path
 * lookup and the append operations. Every append goes through Push, which makes the first item
 * start a paragraph and clears the formatted flag. Format must therefore be called again after any
 * change.
 */
#include "body/Document.h"

#include <algorithm>

#include "text/TextUtils.h"

namespace velmor::body {

bool IsQuoteColour(Colour c) {
  for (const Colour& q : kQuoteColours)
    if (q == c) return true;
  return false;
}

bool TextStyle::SameLook(const TextStyle& o) const {
  return fontName == o.fontName && size == o.size && colour == o.colour && bold == o.bold &&
         italic == o.italic && underline == o.underline && fixedPitch == o.fixedPitch &&
         hyperlink == o.hyperlink;
}

bool IsSafeLinkTarget(std::string_view target) {
  // A "#" target is a place in the body and passes only if no byte is a space or control
  // character; "#" alone passes.
  if (!target.empty() && target[0] == '#')
    return std::none_of(target.begin(), target.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://", "mailto:",
                                                  "news:"};
  for (std::string_view scheme : kSchemes)
    if (target.size() > scheme.size() && StartsWithNoCase(target, scheme)) return true;
  return false;
}

ParaStyle Document::ParaStyleAt(int paraStyle) const {
  // A negative or too-large index gives a default ParaStyle, which lies outside every table and
  // list.
  if (paraStyle < 0 || static_cast<size_t>(paraStyle) >= paraStyles.size()) return {};
  return paraStyles[paraStyle];
}

std::vector<CellPlace> Document::CellPath(const ParaStyle& p) const {
  std::vector<CellPlace> path;
  CellPlace place{p.table, p.row, p.column};
  // Each step goes to a smaller table number, so the walk ends.
  while (place.table > 0 && static_cast<size_t>(place.table) <= tables.size()) {
    path.push_back(place);
    const Table& t = tables[place.table - 1];
    // A parent number not below the table's own stops the path there. Example: tables {parent 0}
    // and {parent 1, row 2, column 3}, with a paragraph in table 2, cell (0,1). The walk collects
    // (2,0,1) then (1,2,3), and reversing puts the outermost first.
    if (t.parent >= place.table) break;
    place = CellPlace{t.parent, t.parentRow, t.parentColumn};
  }
  std::reverse(path.begin(), path.end());
  return path;
}

void Document::Clear() {
  // Styles and tables survive, so items added afterwards can reuse the same style indexes.
  items.clear();
  formatted = false;
}

void Document::ClearAll() {
  Clear();
  tables.clear();
  textStyles.clear();
  paraStyles.clear();
}

int Document::AddTextStyle(const TextStyle& style) {
  textStyles.push_back(style);
  // Returns the new style's index, which items store in Item::style.
  return static_cast<int>(textStyles.size()) - 1;
}

int Document::AddParaStyle(const ParaStyle& style) {
  paraStyles.push_back(style);
  return static_cast<int>(paraStyles.size()) - 1;
}

Item& Document::Push(Item item, bool newParagraph) {
  item.newParagraph = newParagraph || items.empty();
  items.push_back(std::move(item));
  formatted = false;
  return items.back();
}

void Document::AddText(std::string text, int style, int paraStyle, bool newParagraph) {
  Item item;
  item.text = std::move(text);
  item.style = style;
  item.paraStyle = paraStyle;
  Push(std::move(item), newParagraph);
}

void Document::AddLink(std::string text, std::string target, int linkStyle, int plainStyle,
                       int paraStyle, bool newParagraph) {
  const bool safe = IsSafeLinkTarget(target);
  Item item;
  item.text = std::move(text);
  item.style = safe ? linkStyle : plainStyle;
  item.paraStyle = paraStyle;
  // An unsafe target is dropped entirely, leaving an ordinary text run in plainStyle.
  if (safe) item.target = std::move(target);
  Push(std::move(item), newParagraph);
}

void Document::AddPicture(std::string source, int width, int height, int paraStyle,
                          bool newParagraph) {
  Item item;
  item.kind = ItemKind::Picture;
  item.target = std::move(source);
  item.width = width;
  item.height = height;
  item.paraStyle = paraStyle;
  Push(std::move(item), newParagraph);
}

std::vector<std::string> Document::ParagraphTexts() const {
  std::vector<std::string> out;
  for (const Item& item : items) {
    // An item that starts a paragraph opens a new entry and ignores lineBreak. Pictures add no
    // text but can still open a paragraph, giving an empty entry.
    if (item.newParagraph || out.empty()) out.emplace_back();
    else if (item.lineBreak) out.back() += '\n';
    if (item.kind != ItemKind::Picture) out.back() += item.text;
  }
  return out;
}

}  // namespace velmor::body
