#include "body/HtmlImporter.h"

#include <gumbo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "body/ResourceGate.h"
#include "text/TextUtils.h"
#include "text/Utf8.h"

namespace velmor::body {

namespace {

constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 96;
constexpr int kIndentStep = 24;  // pixels of indent per list, quote or definition level
constexpr int kMaxPictureSide = 10000;
// Tables kept as tables; beyond these a table's cells join the text around
// them, separated by tabs, as they would in a plain reading.
constexpr int kMaxTableDepth = 8;        // tables inside tables
constexpr size_t kMaxTables = 1000;      // tables of one document
constexpr size_t kMaxGridCells = 20000;  // rows x columns, summed over every table
constexpr int kMaxListLevel = 16;
constexpr long kMaxListNumber = 1000000;

// ---------------------------------------------------------------------------
// The nesting estimate that guards the parser.

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == '-' || c == ':';
}

// Elements that never hold content.
bool IsVoidElement(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area",  "base",   "br",     "col",  "embed",
                                               "hr",    "img",    "input",  "link", "meta",
                                               "param", "source", "track",  "wbr",  "keygen",
                                               "frame", "basefont", "bgsound", "image"};
  for (std::string_view v : kVoid)
    if (v == name) return true;
  return false;
}

// Elements that close an open one of their kind (or are closed by their
// container), so that they never nest without a counted element between.
bool IsSelfLimiting(std::string_view name) {
  static constexpr std::string_view kLimited[] = {
      "p",     "li",    "dt",       "dd",    "tr",    "td",    "th",   "option", "optgroup",
      "rb",    "rt",    "rtc",      "rp",    "thead", "tbody", "tfoot", "colgroup", "caption",
      "head",  "body",  "html"};
  for (std::string_view v : kLimited)
    if (v == name) return true;
  return false;
}

}  // namespace

size_t HtmlNestingCut(std::string_view html, size_t maxDepth) {
  std::vector<std::string> open;
  size_t foreign = 0;  // open <svg> or <math>: inside them every element may nest
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    const size_t tagStart = i;
    ++i;
    const bool closing = i < html.size() && html[i] == '/';
    if (closing) ++i;
    size_t end = i;
    while (end < html.size() && IsNameChar(html[end])) ++end;
    if (end == i || !((html[i] >= 'a' && html[i] <= 'z') || (html[i] >= 'A' && html[i] <= 'Z'))) continue;
    const std::string name = LowerAscii(html.substr(i, end - i));
    const size_t gt = html.find('>', end);
    const bool selfClosing = gt != std::string_view::npos && gt > end && html[gt - 1] == '/';
    i = end;
    if (closing) {
      if (!open.empty() && open.back() == name) {
        if (name == "svg" || name == "math") --foreign;
        open.pop_back();
      }
      continue;
    }
    if (IsVoidElement(name)) continue;
    if (foreign == 0 && IsSelfLimiting(name)) continue;
    if (foreign > 0 && selfClosing) continue;
    if (name == "svg" || name == "math") ++foreign;
    open.push_back(name);
    if (open.size() > maxDepth) return tagStart;
  }
  return std::string_view::npos;
}

namespace {

// ---------------------------------------------------------------------------
// Attribute and CSS values.

struct NamedColour {
  std::string_view name;
  Colour colour;
};
constexpr NamedColour kHtmlColours[] = {
    {"black", {0, 0, 0}},       {"silver", {192, 192, 192}}, {"gray", {128, 128, 128}},
    {"grey", {128, 128, 128}},  {"white", {255, 255, 255}},  {"maroon", {128, 0, 0}},
    {"red", {255, 0, 0}},       {"purple", {128, 0, 128}},   {"fuchsia", {255, 0, 255}},
    {"magenta", {255, 0, 255}}, {"green", {0, 128, 0}},      {"lime", {0, 255, 0}},
    {"olive", {128, 128, 0}},   {"yellow", {255, 255, 0}},   {"navy", {0, 0, 128}},
    {"blue", {0, 0, 255}},      {"teal", {0, 128, 128}},     {"aqua", {0, 255, 255}},
    {"cyan", {0, 255, 255}},    {"orange", {255, 165, 0}},
};

const char* Attribute(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a ? a->value : nullptr;
}

// The leading decimal number of `text`, or -1.
long LeadingNumber(std::string_view text) {
  text = TrimView(text);
  long n = 0;
  size_t digits = 0;
  while (digits < text.size() && digits < 9 && IsAsciiDigit(text[digits]))
    n = n * 10 + (text[digits++] - '0');
  return digits ? n : -1;
}

double ParseDouble(std::string_view text, size_t& used) {
  const std::string copy(text.substr(0, std::min<size_t>(text.size(), 32)));
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  used = static_cast<size_t>(end - copy.c_str());
  return std::isfinite(v) ? v : 0;
}

int ClampSize(double size) {
  if (!(size >= kMinFontSize)) return kMinFontSize;
  if (size > kMaxFontSize) return kMaxFontSize;
  return static_cast<int>(std::lround(size));
}

// The first family of a font list, without quotes.
std::string FirstFamily(std::string_view list) {
  const size_t comma = list.find(',');
  std::string name = Trim(list.substr(0, comma));
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  return Trim(name);
}

}  // namespace

bool ParseHtmlColour(std::string_view text, Colour& out) {
  const std::string v = LowerAscii(TrimView(text));
  if (!v.empty() && v[0] == '#') {
    const std::string_view hex = std::string_view(v).substr(1);
    for (char c : hex)
      if (HexValue(c) < 0) return false;
    if (hex.size() == 3) {
      out = {static_cast<uint8_t>(HexValue(hex[0]) * 17), static_cast<uint8_t>(HexValue(hex[1]) * 17),
             static_cast<uint8_t>(HexValue(hex[2]) * 17)};
      return true;
    }
    if (hex.size() == 6) {
      const auto byte = [&](size_t k) { return static_cast<uint8_t>(HexValue(hex[k]) * 16 + HexValue(hex[k + 1])); };
      out = {byte(0), byte(2), byte(4)};
      return true;
    }
    return false;
  }
  if (v.rfind("rgb(", 0) == 0 && v.back() == ')') {
    uint8_t parts[3];
    std::string_view rest = std::string_view(v).substr(4, v.size() - 5);
    for (uint8_t& part : parts) {
      const long n = LeadingNumber(rest);
      if (n < 0) return false;
      part = static_cast<uint8_t>(std::min(n, 255L));
      const size_t comma = rest.find(',');
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    out = {parts[0], parts[1], parts[2]};
    return true;
  }
  for (const NamedColour& named : kHtmlColours)
    if (v == named.name) {
      out = named.colour;
      return true;
    }
  return false;
}

namespace {

// ---------------------------------------------------------------------------
// The walk over the parsed tree.

// What an element hands down to its content.
struct Look {
  TextStyle font;
  Alignment alignment = Alignment::Left;
  int leftIndent = 0;
  int quoteLevel = 0;
  bool keepWhiteSpace = false;  // <pre> and white-space: pre
  std::string link;             // target of the enclosing safe link
  ListKind list = ListKind::None;  // of the innermost enclosing list
  int listLevel = 0;
  int table = 0, row = 0, column = 0;  // the cell holding the content (table 0: none)
  int building = 0;                     // the table whose rows and cells come next (0: flattened)
  int tableDepth = 0;
};

struct Frame {
  const GumboNode* node;
  unsigned next = 0;  // the next child to visit
  Look look;
  bool block = false;
  bool ordered = false;  // <ol>: its items are numbered
  int counter = 0;       // the last number given to an item of this list
  bool cell = false;     // a table cell kept as such
  size_t itemsAtStart = 0;
};

enum class Kind { Skip, Block, Inline };

Kind KindOf(GumboTag tag) {
  switch (tag) {
    // Never shown, nor anything inside them: active content, forms, frames,
    // embedded objects, style sheets, document metadata, foreign markup.
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP: case GUMBO_TAG_DATALIST: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_OUTPUT:
    case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO: case GUMBO_TAG_CANVAS: case GUMBO_TAG_MAP:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_BASE:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_UNKNOWN:
    case GUMBO_TAG_MENUITEM: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP:
      return Kind::Skip;
    case GUMBO_TAG_HTML: case GUMBO_TAG_BODY: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_CENTER: case GUMBO_TAG_DD:
    case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU: case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_TR: case GUMBO_TAG_UL: case GUMBO_TAG_LISTING:
    case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_XMP: case GUMBO_TAG_CAPTION: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY: case GUMBO_TAG_LEGEND:
      return Kind::Block;
    default:
      return Kind::Inline;
  }
}

using StyleKey = std::tuple<std::string, int, uint8_t, uint8_t, uint8_t, bool, bool, bool, bool, bool>;

StyleKey KeyOf(const TextStyle& s) {
  return {s.fontName, s.size, s.colour.r, s.colour.g, s.colour.b, s.bold, s.italic, s.underline, s.fixedPitch,
          s.hyperlink};
}

// The parser's memory: taken in large blocks and given back all at once when
// the tree is no longer needed, which spares the allocator hundreds of
// thousands of small calls on a large body and tears the tree down without
// walking it. What the parser frees on the way (grown buffers) stays in the
// arena until then: at most about as much again as the tree itself.
class ParseArena {
 public:
  static constexpr size_t kBlock = 1u << 20;

  static void* Allocate(void* self, size_t size) { return static_cast<ParseArena*>(self)->Take(size); }
  static void Release(void*, void*) {}

 private:
  void* Take(size_t size) {
    size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (size > kBlock / 4) {  // a large buffer gets a block of its own
      blocks_.emplace_back(new std::max_align_t[size / sizeof(std::max_align_t) + 1]);
      return blocks_.back().get();
    }
    if (blocks_.empty() || used_ + size > kBlock) {
      current_ = new std::max_align_t[kBlock / sizeof(std::max_align_t)];
      blocks_.emplace_back(current_);
      used_ = 0;
    }
    void* p = reinterpret_cast<char*>(current_) + used_;
    used_ += size;
    return p;
  }

  std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
  std::max_align_t* current_ = nullptr;
  size_t used_ = 0;
};

class HtmlReader {
 public:
  HtmlReader(const TRvHtmlImporter& props, Document& doc, bool append) : p_(props), doc_(doc) {
    if (!append) doc_.ClearAll();
    base_.fontName = p_.DefaultFontName;
    base_.size = p_.DefaultFontSize;
    base_.colour = p_.DefaultColor;
    for (size_t i = 0; i < doc_.textStyles.size(); ++i)
      styles_.emplace(KeyOf(doc_.textStyles[i]), static_cast<int>(i));
    baseStyle_ = StyleOf(base_);
    lastPlainFont_ = base_;
    baseParaStyle_ = ParaStyleOf(ParaStyle{});
    firstItem_ = doc_.items.size();
  }

  void Run(std::string_view html) {
    bool capped = false;
    if (html.size() > p_.MaxTextBytes) {
      html = html.substr(0, Utf8Boundary(html, p_.MaxTextBytes));
      capped = true;
    }
    const size_t cut = HtmlNestingCut(html, p_.MaxNesting);
    if (cut != std::string_view::npos) {
      html = html.substr(0, cut);
      capped = true;
    }
    ParseArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // errors are not used; recording them costs time and memory
    options.allocator = &ParseArena::Allocate;
    options.deallocator = &ParseArena::Release;
    options.userdata = &arena;
    const GumboOutput* tree = gumbo_parse_with_options(&options, html.data(), html.size());
    if (!Walk(tree->root)) capped = true;  // the arena frees the tree
    if (capped) {
      doc_.AddText(std::string(kHtmlCapNotice), baseStyle_, baseParaStyle_, true);
    }
  }

 private:
  // Returns false when a limit stopped the walk.
  bool Walk(const GumboNode* root) {
    std::vector<Frame> stack;
    Look start;
    start.font = base_;
    stack.push_back(Frame{root, 0, start});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const GumboVector* children =
          top.node->type == GUMBO_NODE_ELEMENT ? &top.node->v.element.children : &top.node->v.document.children;
      if (top.next >= children->length) {
        if (top.cell && doc_.items.size() == top.itemsAtStart) {  // an empty cell is an empty paragraph
          Item empty;
          empty.style = baseStyle_;
          Push(std::move(empty), top.look);
        }
        if (top.block) EndBlock();
        stack.pop_back();
        continue;
      }
      const GumboNode* child = static_cast<const GumboNode*>(children->data[top.next++]);
      const Look& look = top.look;
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          AddText(child->v.text.text, look);
          break;
        case GUMBO_NODE_ELEMENT: {
          Frame frame{child, 0, look};
          if (Enter(child->v.element, frame, top)) {
            if (stack.size() > p_.MaxNesting) return false;
            stack.push_back(std::move(frame));  // `top` is not used after this
          }
          break;
        }
        default:  // comments, the document type
          break;
      }
      if (TooManyRuns()) return false;
    }
    return true;
  }

  // Applies an element to the look of its content; false when its content is
  // not visited.
  bool Enter(const GumboElement& e, Frame& frame, Frame& parent) {
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
    const Kind kind = KindOf(e.tag);
    if (kind == Kind::Skip) return false;
    Look& look = frame.look;
    TextStyle& font = look.font;
    switch (e.tag) {
      case GUMBO_TAG_BR:
        LineBreak(look);
        return false;
      case GUMBO_TAG_IMG:
        Picture(e, look);
        return false;
      case GUMBO_TAG_WBR:
        return false;
      case GUMBO_TAG_B: case GUMBO_TAG_STRONG:
        font.bold = true;
        break;
      case GUMBO_TAG_I: case GUMBO_TAG_EM: case GUMBO_TAG_CITE: case GUMBO_TAG_VAR: case GUMBO_TAG_DFN:
      case GUMBO_TAG_ADDRESS:
        font.italic = true;
        break;
      case GUMBO_TAG_U: case GUMBO_TAG_INS:
        font.underline = true;
        break;
      case GUMBO_TAG_TT: case GUMBO_TAG_CODE: case GUMBO_TAG_KBD: case GUMBO_TAG_SAMP:
        Fixed(font);
        break;
      case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_XMP:
        Fixed(font);
        look.keepWhiteSpace = true;
        break;
      case GUMBO_TAG_BIG:
        font.size = ClampSize(font.size + 2);
        break;
      case GUMBO_TAG_SMALL:
        font.size = ClampSize(font.size - 2);
        break;
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
      case GUMBO_TAG_H6: {
        static constexpr double kScale[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
        font.bold = true;
        font.size = ClampSize(p_.DefaultFontSize * kScale[e.tag - GUMBO_TAG_H1]);
        break;
      }
      case GUMBO_TAG_FONT:
        FontElement(e, font);
        break;
      case GUMBO_TAG_A:
        LinkElement(e, look);
        break;
      case GUMBO_TAG_CENTER:
        look.alignment = Alignment::Center;
        break;
      case GUMBO_TAG_BLOCKQUOTE:
        ++look.quoteLevel;
        look.leftIndent += kIndentStep;
        break;
      case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_DIR: case GUMBO_TAG_MENU:
        look.leftIndent += kIndentStep;
        frame.ordered = e.tag == GUMBO_TAG_OL;
        if (const char* start = Attribute(e, "start"); start && frame.ordered)
          frame.counter = static_cast<int>(std::clamp(LeadingNumber(start), 1L, kMaxListNumber)) - 1;
        look.list = frame.ordered ? ListKind::Number : ListKind::Bullet;
        look.listLevel = std::min(look.listLevel + 1, kMaxListLevel);
        break;
      case GUMBO_TAG_DD:
        look.leftIndent += kIndentStep;
        break;
      case GUMBO_TAG_TABLE:
        StartTable(look);
        break;
      case GUMBO_TAG_TR:
        if (TableCursor* c = CursorOf(look.building)) {
          ++c->row;
          c->column = -1;
        }
        break;
      case GUMBO_TAG_TD: case GUMBO_TAG_TH:
        if (!StartCell(frame)) {
          if (!needParagraph_ && inParagraph_) {
            HoldSpace(parent.look);
            cellGap_ = true;
          }
        }
        if (e.tag == GUMBO_TAG_TH) font.bold = true;
        break;
      default:
        break;
    }
    const bool cell = e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH;
    if (const char* align = Attribute(e, "align"); align && (kind == Kind::Block || cell)) Align(align, look);
    if (const char* style = Attribute(e, "style")) Css(style, look);
    if (kind == Kind::Block) {
      frame.block = true;
      EndBlock();
    }
    if (e.tag == GUMBO_TAG_LI) ListMarker(parent, look, e);
    return true;
  }

  // A table kept as such gets its number; one too deep or one too many is
  // flattened (its cells join the text around them).
  void StartTable(Look& look) {
    look.building = 0;
    if (look.tableDepth >= kMaxTableDepth || doc_.tables.size() >= kMaxTables) return;
    doc_.tables.push_back(Table{look.table, look.row, look.column});
    cursors_.push_back(TableCursor{});
    look.building = static_cast<int>(doc_.tables.size());
    ++look.tableDepth;
  }

  // A cell of a table kept as such starts its own paragraphs; false when the
  // cell is flattened (no table, or the grid would grow beyond its cap).
  bool StartCell(Frame& frame) {
    Look& look = frame.look;
    TableCursor* cursor = CursorOf(look.building);
    if (!cursor) return false;
    TableCursor& c = *cursor;
    const int row = std::max(c.row, 0);
    const int column = c.column + 1;
    const size_t rows = std::max<size_t>(c.rows, static_cast<size_t>(row) + 1);
    const size_t columns = std::max<size_t>(c.columns, static_cast<size_t>(column) + 1);
    const size_t grown = gridCells_ - c.rows * c.columns + rows * columns;
    if (grown > kMaxGridCells) return false;
    gridCells_ = grown;
    c.row = row;
    c.column = column;
    c.rows = rows;
    c.columns = columns;
    look.table = look.building;
    look.row = row;
    look.column = column;
    look.building = 0;
    look.leftIndent = 0;
    look.list = ListKind::None;
    look.listLevel = 0;
    frame.cell = frame.block = true;
    frame.itemsAtStart = doc_.items.size();
    EndBlock();
    return true;
  }

  void Fixed(TextStyle& font) const {
    font.fontName = p_.DefaultCFontName;
    font.size = p_.DefaultCFontSize;
    font.fixedPitch = true;
  }

  void FontElement(const GumboElement& e, TextStyle& font) const {
    if (const char* colour = Attribute(e, "color")) ParseHtmlColour(colour, font.colour);
    if (const char* face = Attribute(e, "face")) SetFamily(face, font);
    if (const char* size = Attribute(e, "size")) {
      static constexpr int kSizes[] = {8, 10, 12, 14, 18, 24, 36};
      const std::string_view s = TrimView(size);
      long n = LeadingNumber(!s.empty() && (s[0] == '+' || s[0] == '-') ? s.substr(1) : s);
      if (n >= 0) {
        if (!s.empty() && s[0] == '+') n = 3 + n;
        else if (!s.empty() && s[0] == '-') n = 3 - n;
        n = std::clamp(n, 1L, 7L);
        font.size = ClampSize(kSizes[n - 1] * p_.DefaultFontSize / 12.0);
      }
    }
  }

  // A font list: its first family; fixed pitch when the list names
  // "monospace" or the first family is a Courier.
  void SetFamily(std::string_view list, TextStyle& font) const {
    const std::string family = FirstFamily(list);
    if (family.empty()) return;
    const std::string lower = LowerAscii(family);
    bool fixed = lower.rfind("courier", 0) == 0;
    for (std::string_view rest = list; !rest.empty();) {
      const size_t comma = rest.find(',');
      if (EqualsNoCase(TrimView(rest.substr(0, comma)), "monospace")) fixed = true;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    font.fontName = lower == "monospace" ? p_.DefaultCFontName : family.substr(0, 64);
    font.fixedPitch = fixed;
  }

  void LinkElement(const GumboElement& e, Look& look) {
    // A named place: the next item added starts it.
    const char* name = Attribute(e, "name");
    if (!name) name = Attribute(e, "id");
    if (name) pendingAnchor_ = Trim(name).substr(0, 256);
    const char* href = Attribute(e, "href");
    if (!href) return;
    std::string target = Trim(href);
    if (!IsSafeLinkTarget(target)) return;
    look.link = std::move(target);
    look.font.colour = p_.DefaultLinkCol;
    look.font.underline = p_.DefaultLinkUnderline;
    look.font.hyperlink = true;
  }

  static void Align(std::string_view value, Look& look) {
    const std::string v = LowerAscii(TrimView(value));
    if (v == "center" || v == "middle") look.alignment = Alignment::Center;
    else if (v == "right") look.alignment = Alignment::Right;
    else if (v == "left") look.alignment = Alignment::Left;
    else if (v == "justify") look.alignment = Alignment::Justify;
  }

  // The declarations of a style attribute that change the look of text.
  // Nothing else is read, so no style can fetch anything.
  void Css(std::string_view style, Look& look) const {
    while (!style.empty()) {
      const size_t semi = style.find(';');
      const std::string_view decl = style.substr(0, semi);
      style = semi == std::string_view::npos ? std::string_view() : style.substr(semi + 1);
      const size_t colon = decl.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string prop = LowerAscii(TrimView(decl.substr(0, colon)));
      const std::string_view raw = TrimView(decl.substr(colon + 1));
      const std::string value = LowerAscii(raw);
      TextStyle& font = look.font;
      if (prop == "color") ParseHtmlColour(value, font.colour);
      else if (prop == "font-weight") {
        const long n = LeadingNumber(value);
        font.bold = value == "bold" || value == "bolder" || n >= 600;
      } else if (prop == "font-style") font.italic = value == "italic" || value == "oblique";
      else if (prop == "text-decoration" || prop == "text-decoration-line") {
        if (value.find("underline") != std::string::npos) font.underline = true;
        else if (value == "none") font.underline = false;
      } else if (prop == "font-family") SetFamily(raw, font);
      else if (prop == "font-size") FontSize(value, font);
      else if (prop == "text-align") Align(value, look);
      else if (prop == "margin-left" || prop == "padding-left") {
        const long px = LeadingNumber(value);
        if (px > 0 && value.find("px") != std::string::npos) look.leftIndent += static_cast<int>(std::min(px, 2000L));
      } else if (prop == "white-space") look.keepWhiteSpace = value.rfind("pre", 0) == 0;
    }
  }

  void FontSize(const std::string& value, TextStyle& font) const {
    static constexpr std::pair<std::string_view, int> kKeywords[] = {
        {"xx-small", 7}, {"x-small", 8}, {"small", 10}, {"medium", 12},
        {"large", 14},   {"x-large", 18}, {"xx-large", 24}};
    for (const auto& [name, pt] : kKeywords)
      if (value == name) {
        font.size = ClampSize(pt * p_.DefaultFontSize / 12.0);
        return;
      }
    size_t used = 0;
    const double n = ParseDouble(value, used);
    if (used == 0 || n <= 0) return;
    const std::string_view unit = TrimView(std::string_view(value).substr(used));
    if (unit == "pt") font.size = ClampSize(n);
    else if (unit == "px" || unit.empty()) font.size = ClampSize(n * 3 / 4);
    else if (unit == "em" || unit == "rem") font.size = ClampSize(font.size * n);
    else if (unit == "%") font.size = ClampSize(font.size * n / 100);
  }

  void ListMarker(Frame& list, const Look& look, const GumboElement& e) {
    const bool inList = list.node->type == GUMBO_NODE_ELEMENT &&
                        (list.node->v.element.tag == GUMBO_TAG_UL || list.node->v.element.tag == GUMBO_TAG_OL ||
                         list.node->v.element.tag == GUMBO_TAG_DIR || list.node->v.element.tag == GUMBO_TAG_MENU);
    const bool numbered = list.ordered && inList;
    // An item's own number ("value") goes on for the items after it.
    if (const char* value = Attribute(e, "value"); value && numbered)
      list.counter = static_cast<int>(std::clamp(LeadingNumber(value), 1L, kMaxListNumber)) - 1;
    Item item;
    item.kind = ItemKind::ListMarker;
    item.text = numbered ? std::to_string(++list.counter) + ". " : "\u2022 ";
    item.style = StyleOf(look.font);
    // The item's paragraph is of the kind its marker shows: an item outside
    // a list element (say, in a cell inside a numbered list) has a bullet.
    Look marked = look;
    marked.list = numbered ? ListKind::Number : ListKind::Bullet;
    Push(std::move(item), marked);
    pendingSpace_ = false;
  }

  void Picture(const GumboElement& e, const Look& look) {
    const char* src = Attribute(e, "src");
    if (!src) return;
    std::string source = Trim(src);
    if (ClassifyResource(source) == ResourceKind::Refused) return;
    const auto side = [&](const char* name) {
      const char* v = Attribute(e, name);
      if (!v || std::string_view(v).find('%') != std::string_view::npos) return 0;
      return static_cast<int>(std::clamp(LeadingNumber(v), 0L, static_cast<long>(kMaxPictureSide)));
    };
    FlushSpace(look);
    Item item;
    item.kind = ItemKind::Picture;
    item.target = std::move(source);
    item.width = side("width");
    item.height = side("height");
    item.style = baseStyle_;
    Push(std::move(item), look);
  }

  // ---- text

  void AddText(const char* text, const Look& look) {
    std::string run;
    if (look.keepWhiteSpace) {
      for (const char* c = text; *c; ++c) {
        if (*c == '\r') continue;
        if (*c == '\n') {
          Emit(run, look);
          run.clear();
          LineBreak(look);
          continue;
        }
        run += *c;
      }
      Emit(run, look);
      return;
    }
    for (const char* c = text; *c; ++c) {
      const bool space = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f';
      if (space) {
        if (!run.empty()) {
          Emit(run, look);
          run.clear();
        }
        if (inParagraph_ && !atLineStart_) HoldSpace(look);
      } else {
        run += *c;
      }
    }
    if (!run.empty()) Emit(run, look);
  }

  // A blank held back since the last text is added before the next, in the
  // look of the text it was seen in; none is added at the end of a line. A
  // blank at the end of a link goes to the plain text after it.
  void FlushSpace(const Look& next) {
    if (!pendingSpace_) return;
    pendingSpace_ = false;
    const std::string gap = cellGap_ ? "\t" : " ";
    cellGap_ = false;
    Look look = spaceLook_;
    if (!look.link.empty() && look.link != next.link) {
      if (next.link.empty()) {
        look = next;
      } else {
        look.link.clear();
        look.font = lastPlainFont_;
      }
    }
    Append(gap, look);
  }

  void HoldSpace(const Look& look) {
    if (!pendingSpace_) spaceLook_ = look;
    pendingSpace_ = true;
  }

  void Emit(const std::string& text, const Look& look) {
    if (text.empty()) return;
    FlushSpace(look);
    Append(text, look);
  }

  void Append(const std::string& text, const Look& look) {
    const int style = StyleOf(look.font);
    if (look.link.empty()) lastPlainFont_ = look.font;
    const bool continues =
        !needParagraph_ && !pendingBreak_ && doc_.items.size() > firstItem_ && pendingAnchor_.empty();
    if (continues) {
      Item& last = doc_.items.back();
      if (last.kind == ItemKind::Text && last.style == style && last.target == look.link) {
        last.text += text;
        atLineStart_ = false;
        return;
      }
    }
    Item item;
    item.text = text;
    item.style = style;
    item.target = look.link;
    Push(std::move(item), look);
  }

  void Push(Item item, const Look& look) {
    if (doc_.items.size() - firstItem_ >= p_.MaxRuns) {  // the notice takes the place of the rest
      full_ = true;
      return;
    }
    if (!pendingAnchor_.empty()) item.anchor = std::move(pendingAnchor_), pendingAnchor_.clear();
    if (needParagraph_ || doc_.items.size() == firstItem_) {
      item.newParagraph = true;
      ParaStyle para{look.alignment, look.leftIndent, 0, 0, look.quoteLevel};
      if (item.kind == ItemKind::ListMarker) {  // a list item's first paragraph
        para.list = look.list == ListKind::None ? ListKind::Bullet : look.list;
        para.listLevel = std::max(look.listLevel, 1);
      }
      para.table = look.table;
      para.row = look.row;
      para.column = look.column;
      paraStyle_ = ParaStyleOf(para);
      needParagraph_ = false;
    } else if (pendingBreak_) {
      if (p_.SeparateLines) item.newParagraph = true;
      else item.lineBreak = true;
    }
    pendingBreak_ = false;
    inParagraph_ = true;
    atLineStart_ = false;
    item.paraStyle = paraStyle_;
    if (doc_.items.empty()) item.newParagraph = true;
    doc_.items.push_back(std::move(item));
  }

  // <br>, or a line end in preformatted text: what follows starts a new
  // line; a break with nothing before it in its line leaves an empty line.
  void LineBreak(const Look& look) {
    pendingSpace_ = cellGap_ = false;
    if (!inParagraph_ || needParagraph_ || pendingBreak_) {
      Item item;
      item.style = baseStyle_;
      Push(std::move(item), look);
    }
    pendingBreak_ = true;
    atLineStart_ = true;
  }

  void EndBlock() {
    needParagraph_ = true;
    inParagraph_ = false;
    pendingBreak_ = pendingSpace_ = cellGap_ = false;
    atLineStart_ = true;
  }

  int StyleOf(const TextStyle& look) {
    TextStyle s = look;
    s.size = std::max(s.size, kMinFontSize);
    const auto [it, added] = styles_.emplace(KeyOf(s), 0);
    if (added) it->second = doc_.AddTextStyle(s);
    return it->second;
  }

  int ParaStyleOf(const ParaStyle& style) {
    for (size_t i = 0; i < doc_.paraStyles.size(); ++i)
      if (doc_.paraStyles[i] == style) return static_cast<int>(i);
    return doc_.AddParaStyle(style);
  }

  bool TooManyRuns() const { return full_; }

  struct TableCursor {
    int row = -1, column = -1;  // the current cell
    size_t rows = 0, columns = 0;
  };

  // The cursor of a table this import added; nullptr for any other number.
  TableCursor* CursorOf(int table) {
    const size_t first = doc_.tables.size() - cursors_.size() + 1;  // the first table of this import
    if (table <= 0 || static_cast<size_t>(table) < first) return nullptr;
    const size_t i = static_cast<size_t>(table) - first;
    return i < cursors_.size() ? &cursors_[i] : nullptr;
  }

  const TRvHtmlImporter& p_;
  Document& doc_;
  TextStyle base_;
  TextStyle lastPlainFont_;
  Look spaceLook_;  // where the held-back blank was seen
  std::map<StyleKey, int> styles_;
  int baseStyle_ = 0;
  int baseParaStyle_ = 0;
  int paraStyle_ = 0;
  size_t firstItem_ = 0;
  bool needParagraph_ = true;  // the next item starts a paragraph
  bool inParagraph_ = false;   // the current paragraph has an item
  bool pendingBreak_ = false;  // the next item starts a new line
  bool pendingSpace_ = false;
  bool cellGap_ = false;       // the held-back blank separates table cells
  bool atLineStart_ = true;
  bool full_ = false;          // MaxRuns items were added
  std::string pendingAnchor_;  // the name of a place that the next item starts
  std::vector<TableCursor> cursors_;  // one per table this import added
  size_t gridCells_ = 0;
};

}  // namespace

void TRvHtmlImporter::LoadHtml(std::string_view html) {
  if (!RichView) return;
  Import(html, !ClearDocument);
  RichView->Format();
}

void TRvHtmlImporter::AppendHtml(std::string_view html) {
  if (!RichView) return;
  Import(html, true);
}

void TRvHtmlImporter::Import(std::string_view html, bool append) {
  HtmlReader reader(*this, *RichView, append);
  reader.Run(html);
}

}  // namespace velmor::body
