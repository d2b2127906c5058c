#include "body/HtmlExporter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "body/ResourceGate.h"

namespace velmor::body {

namespace {

constexpr int kIndentStep = 24;  // the indent TRvHtmlImporter gives each <blockquote>
constexpr int kMaxListDepth = 16;

// The number a numbered item's marker shows ("12. " gives 12); 0 for none.
int MarkerNumber(std::string_view marker) {
  int n = 0;
  for (char c : marker) {
    if (c < '0' || c > '9' || n > 100000000) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string ColourText(Colour c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// A font name as a CSS string: quotes and markup characters are left out.
std::string FamilyText(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '\'' && c != '"' && c != '<' && c != '>' && c != '&' && c != ';' && c != '\\') out += c;
  return "'" + out + "'";
}

// The declarations that turn `base` into `look`; empty when they look alike.
std::string StyleDiff(const TextStyle& look, const TextStyle& base) {
  std::string css;
  const auto add = [&css](const std::string& decl) { css += (css.empty() ? "" : ";") + decl; };
  if (look.fontName != base.fontName || look.fixedPitch != base.fixedPitch)
    add("font-family:" + FamilyText(look.fontName) + (look.fixedPitch ? ",monospace" : ""));
  if (look.size != base.size) add("font-size:" + std::to_string(look.size) + "pt");
  if (look.colour != base.colour) add("color:" + ColourText(look.colour));
  if (look.bold != base.bold) add(look.bold ? "font-weight:bold" : "font-weight:normal");
  if (look.italic != base.italic) add(look.italic ? "font-style:italic" : "font-style:normal");
  if (look.underline != base.underline) add(look.underline ? "text-decoration:underline" : "text-decoration:none");
  return css;
}

const char* AlignmentText(Alignment a) {
  switch (a) {
    case Alignment::Center: return "center";
    case Alignment::Right: return "right";
    case Alignment::Justify: return "justify";
    case Alignment::Left: break;
  }
  return nullptr;
}

class HtmlWriter {
 public:
  HtmlWriter(const TRvHtmlExporter& props, const Document& doc) : p_(props), doc_(doc) {
    if (!doc_.textStyles.empty()) base_ = doc_.textStyles[0];
    linkBase_ = base_;
    linkBase_.colour = p_.LinkColour;
    linkBase_.underline = p_.LinkUnderline;
  }

  std::string Run() {
    out_ = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"></head><body>\r\n";
    const auto& items = doc_.items;
    for (size_t i = 0; i < items.size();) {
      size_t end = i + 1;
      while (end < items.size() && !items[end].newParagraph) ++end;
      Paragraph(i, end);
      i = end;
    }
    Quote(0);
    out_ += "</body></html>\r\n";
    return std::move(out_);
  }

 private:
  void Paragraph(size_t first, size_t end) {
    const ParaStyle ps = doc_.ParaStyleAt(doc_.items[first].paraStyle);
    const int quote = std::max(ps.quoteLevel, 0);
    if (quote != depth_) {
      Lists(0, ListKind::None);
      Cells({});
      Quote(quote);
    }
    Cells(doc_.CellPath(ps));
    const bool listItem = ps.list != ListKind::None;
    const int level = listItem ? std::clamp(ps.listLevel, 1, kMaxListDepth) : 0;
    Lists(level, ps.list);
    std::string css = "margin:0;white-space:pre-wrap";
    if (const char* align = AlignmentText(ps.alignment)) css += std::string(";text-align:") + align;
    const int indent = ps.leftIndent - kIndentStep * quote - kListIndent * level;
    if (indent > 0) css += ";margin-left:" + std::to_string(indent) + "px";
    // A list item's marker is the list's own; a number the list would not
    // give on its own (the list went on after other paragraphs, or started
    // elsewhere) is written as the item's value.
    int number = 0;
    if (listItem && doc_.items[first].kind == ItemKind::ListMarker) number = MarkerNumber(doc_.items[first++].text);
    std::string value;
    if (listItem && ps.list == ListKind::Number) {
      OpenList& list = lists_.back();
      if (number > 0 && number != list.count + 1) value = " value=\"" + std::to_string(number) + "\"";
      list.count = number > 0 ? number : list.count + 1;
    }
    out_ += (listItem ? "<li" + value : std::string("<p")) + " style=\"" + css + "\">";
    bool empty = true;
    for (size_t i = first; i < end; ++i) {
      const Item& item = doc_.items[i];
      if (i > first && item.StartsLine()) out_ += "<br>";
      empty = Write(item) && empty;
    }
    if (listItem) return;  // the item stays open for a nested list; Lists closes it
    // A line break or an empty paragraph at the end needs one more <br> to
    // leave its line behind.
    const Item& last = doc_.items[end - 1];
    if (empty && end - first == 1) out_ += "<br>";
    else if (end - first > 1 && last.lineBreak && last.text.empty() && last.kind == ItemKind::Text) out_ += "<br>";
    out_ += "</p>\r\n";
  }

  // Opens and closes tables, rows and cells so that the next paragraph sits
  // in the innermost cell of `path` (none when it is empty).
  void Cells(const std::vector<CellPlace>& path) {
    size_t k = 0;
    while (k < cells_.size() && k < path.size() && cells_[k] == path[k]) ++k;
    if (k == cells_.size() && k == path.size()) return;
    Lists(0, ListKind::None);
    const bool sameTable = k < cells_.size() && k < path.size() && cells_[k].table == path[k].table;
    while (cells_.size() > k + (sameTable ? 1 : 0)) {
      out_ += "</td></tr></table>\r\n";
      cells_.pop_back();
    }
    if (sameTable) {
      out_ += "</td>";
      if (cells_[k].row != path[k].row) out_ += "</tr>\r\n<tr>";
      out_ += "<td>";
      cells_[k] = path[k];
      ++k;
    }
    for (; k < path.size(); ++k) {
      out_ += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" style=\"border-collapse:collapse\">\r\n<tr><td>";
      cells_.push_back(path[k]);
    }
  }

  // Opens and closes lists so that a list item of `kind` at `level` comes
  // next (no list at level 0), closing the previous item of that level.
  void Lists(int level, ListKind kind) {
    const auto close = [this] {
      // No line end inside an item: its white-space rule would keep it.
      if (lists_.back().itemOpen) out_ += "</li>";
      out_ += lists_.back().kind == ListKind::Number ? "</ol>" : "</ul>";
      if (lists_.size() == 1) out_ += "\r\n";
      lists_.pop_back();
    };
    while (lists_.size() > static_cast<size_t>(level)) close();
    if (level == 0) return;
    if (lists_.size() == static_cast<size_t>(level) && lists_.back().kind != kind) close();
    if (lists_.size() == static_cast<size_t>(level) && lists_.back().itemOpen)
      out_ += lists_.size() == 1 ? "</li>\r\n" : "</li>";
    while (lists_.size() < static_cast<size_t>(level)) {
      out_ += kind == ListKind::Number ? "<ol>" : "<ul>";
      lists_.push_back(OpenList{kind, false, 0});
    }
    lists_.back().itemOpen = true;
  }

  // Returns true when the item wrote nothing visible.
  bool Write(const Item& item) {
    // A named place ("#name" links lead there) starts with this item.
    if (!item.anchor.empty()) out_ += "<a id=\"" + HtmlEscape(item.anchor) + "\"></a>";
    if (item.kind == ItemKind::Picture) {
      // Only pictures a receiver can resolve: the mail's parts and servers.
      const ResourceKind kind = ClassifyResource(item.target);
      if (kind != ResourceKind::MailPart && kind != ResourceKind::Remote) return true;
      out_ += "<img src=\"" + HtmlEscape(item.target) + "\"";
      if (item.width > 0) out_ += " width=\"" + std::to_string(item.width) + "\"";
      if (item.height > 0) out_ += " height=\"" + std::to_string(item.height) + "\"";
      out_ += ">";
      return false;
    }
    if (item.text.empty()) return true;
    TextStyle look = base_;
    if (item.style >= 0 && static_cast<size_t>(item.style) < doc_.textStyles.size())
      look = doc_.textStyles[item.style];
    const bool link = !item.target.empty() && IsSafeLinkTarget(item.target);
    std::string css;
    if (link) {
      TextStyle plain = look;
      plain.hyperlink = false;
      css = StyleDiff(plain, linkBase_);
      out_ += "<a href=\"" + HtmlEscape(item.target) + "\">";
    } else {
      css = StyleDiff(look, base_);
    }
    if (!css.empty()) out_ += "<span style=\"" + HtmlEscape(css) + "\">";
    out_ += HtmlEscape(item.text);
    if (!css.empty()) out_ += "</span>";
    if (link) out_ += "</a>";
    return false;
  }

  void Quote(int level) {
    if (level == 0) {  // the end of the body
      Lists(0, ListKind::None);
      Cells({});
    }
    for (; depth_ < level; ++depth_) out_ += "<blockquote type=\"cite\">\r\n";
    for (; depth_ > level; --depth_) out_ += "</blockquote>\r\n";
  }

  const TRvHtmlExporter& p_;
  const Document& doc_;
  TextStyle base_;
  TextStyle linkBase_;
  std::string out_;
  int depth_ = 0;
  struct OpenList {
    ListKind kind;
    bool itemOpen;
    int count = 0;  // the number of the list's last item
  };
  std::vector<OpenList> lists_;
  std::vector<CellPlace> cells_;
};

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TRvHtmlExporter::Export(const Document& doc) const { return HtmlWriter(*this, doc).Run(); }

}  // namespace velmor::body
