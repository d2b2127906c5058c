// The document a mail body becomes when it is shown, printed, quoted or
// edited: a list of items (styled text runs, links, pictures) that refer to a
// table of text styles and a table of paragraph styles, as a rich-text control
// keeps them. Lists and tables live in the paragraph styles: a list item is a
// paragraph that names its list kind and level and begins with its marker
// item; a table cell is one or more paragraphs that name their table, row and
// column, in reading order (row by row, each row's cells left to right, a
// nested table inside its cell). Whoever reads only the flat item list thus
// sees every cell's text in reading order and each list item with its marker. The importers fill it, the exporters write it back, and display
// adapters turn it into whatever their widget needs. No display code here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::body {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kLinkBlue{0, 0, 255};

// Colours of quote levels 1 to 5 (index 0 is level 1).
inline constexpr Colour kQuoteColours[5] = {
    {127, 0, 127}, {0, 127, 0}, {254, 0, 0}, {254, 0, 254}, {127, 127, 0}};
inline constexpr int kMaxQuoteColourLevel = 5;

bool IsQuoteColour(Colour c);

struct TextStyle {
  std::string fontName = "Times New Roman";
  int size = 12;
  Colour colour = kBlack;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool fixedPitch = false;
  bool hyperlink = false;
  int nextStyle = 0;  // style of a paragraph typed after text in this style

  // Same font name, size, colour, style set and link flag (the look of the
  // text; nextStyle is no part of it).
  bool SameLook(const TextStyle& other) const;
};

enum class Alignment { Left, Center, Right, Justify };

enum class ListKind { None, Bullet, Number };

struct ParaStyle {
  Alignment alignment = Alignment::Left;
  int leftIndent = 0;  // includes kListIndent per list level
  int rightIndent = 0;
  int firstIndent = 0;
  int quoteLevel = 0;
  // A list item: its kind and nesting level (1 for the outermost list). The
  // paragraph starts with its marker (an ItemKind::ListMarker item).
  ListKind list = ListKind::None;
  int listLevel = 0;
  // A paragraph of a table cell: the table (1-based index into
  // Document::tables; 0 outside tables) and the cell's row and column.
  int table = 0;
  int row = 0;
  int column = 0;
  friend bool operator==(const ParaStyle&, const ParaStyle&) = default;
};

// The indent of one list level, in pixels.
inline constexpr int kListIndent = 24;

// A table of the document. A table inside another one's cell names that
// table (always one with a smaller number) and the cell.
struct Table {
  int parent = 0;  // 0 for a table outside any table
  int parentRow = 0;
  int parentColumn = 0;
  friend bool operator==(const Table&, const Table&) = default;
};

// Where a paragraph of table `table` sits: its table and each enclosing one,
// outermost first, each with the cell (row, column) that leads inward; the
// innermost with the paragraph's own cell. Empty outside tables or when the
// table is unknown; a broken parent chain ends the path where it breaks.
struct CellPlace {
  int table = 0, row = 0, column = 0;
  friend bool operator==(const CellPlace&, const CellPlace&) = default;
};

enum class ItemKind { Text, Picture, ListMarker };

struct Item {
  ItemKind kind = ItemKind::Text;
  std::string text;        // the run's text, or a list marker's bullet or number
  int style = 0;           // index into Document::textStyles
  int paraStyle = 0;       // index into Document::paraStyles
  bool newParagraph = false;  // starts a paragraph
  bool lineBreak = false;     // starts a new line within the paragraph
  std::string target;      // hyperlink target, or a picture's source
  int width = 0, height = 0;  // a picture's size as given by the source
  std::string anchor;      // a named place of the body ("#name" links go there) starts here

  bool StartsLine() const { return newParagraph || lineBreak; }
};

// The schemes that may become a clickable link, and places within the body
// ("#name", "#" for its top): every other target (for example "javascript:",
// "file:", "data:") stays text.
bool IsSafeLinkTarget(std::string_view target);

class Document {
 public:
  std::vector<TextStyle> textStyles;
  std::vector<ParaStyle> paraStyles;
  std::vector<Item> items;
  std::vector<Table> tables;  // ParaStyle::table 1 is tables[0]
  bool formatted = false;  // laid out since the last change

  // Removes the items (styles stay).
  void Clear();
  // Removes the items and every style.
  void ClearAll();

  int AddTextStyle(const TextStyle& style);
  int AddParaStyle(const ParaStyle& style);

  // Adds a run of text. The first item of a document always starts a paragraph.
  void AddText(std::string text, int style, int paraStyle, bool newParagraph);
  // Adds a hyperlink run; a target with a scheme that IsSafeLinkTarget refuses
  // is added as plain text in `plainStyle`.
  void AddLink(std::string text, std::string target, int linkStyle, int plainStyle, int paraStyle,
               bool newParagraph);
  void AddPicture(std::string source, int width, int height, int paraStyle, bool newParagraph);

  // Marks the document as laid out; the display adapters do the real work.
  void Format() { formatted = true; }

  // The text of each paragraph (runs joined; a line break within one as "\n").
  std::vector<std::string> ParagraphTexts() const;

  // The paragraph style of item i's paragraph; a default one when out of range.
  ParaStyle ParaStyleAt(int paraStyle) const;
  // The table path of a paragraph style (see CellPlace).
  std::vector<CellPlace> CellPath(const ParaStyle& p) const;

 private:
  Item& Push(Item item, bool newParagraph);
};

}  // namespace velmor::body
