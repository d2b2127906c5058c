#include "ui/DocumentAdapter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace velmor::ui {

namespace {

using body::Alignment;
using body::CellPlace;
using body::Colour;
using body::ListKind;
using body::Document;
using body::Item;
using body::ItemKind;
using body::ParaStyle;
using body::TextStyle;

QTextCharFormat CharFormatOf(const TextStyle& s) {
  QTextCharFormat f;
  f.setFontFamilies(QStringList{QString::fromStdString(s.fontName)});
  f.setFontPointSize(s.size);
  f.setForeground(QColor(s.colour.r, s.colour.g, s.colour.b));
  f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(s.italic);
  f.setFontUnderline(s.underline);
  f.setFontFixedPitch(s.fixedPitch);
  return f;
}

Qt::Alignment QtAlignment(Alignment a) {
  switch (a) {
    case Alignment::Center: return Qt::AlignHCenter;
    case Alignment::Right: return Qt::AlignRight;
    case Alignment::Justify: return Qt::AlignJustify;
    case Alignment::Left: break;
  }
  return Qt::AlignLeft;
}

QTextBlockFormat BlockFormatOf(const ParaStyle& p) {
  QTextBlockFormat f;
  f.setAlignment(QtAlignment(p.alignment));
  // A list's own indent takes the place of the indent the list levels give.
  const int listIndent = p.list == ListKind::None ? 0 : body::kListIndent * p.listLevel;
  f.setLeftMargin(std::max(0, p.leftIndent - listIndent));
  f.setRightMargin(p.rightIndent);
  f.setTextIndent(p.firstIndent);
  f.setProperty(kQuoteLevelProperty, p.quoteLevel);
  return f;
}

// One QTextCharFormat per text style and one QTextBlockFormat per paragraph
// style, made when first used: copies share their data, so Qt finds each
// look among its formats without comparing freshly built ones.
class FormatCache {
 public:
  explicit FormatCache(const Document& doc) : doc_(doc), chars_(doc.textStyles.size()), blocks_(doc.paraStyles.size()) {}

  const QTextCharFormat& Char(int style) { return Cached(chars_, plainChar_, doc_.textStyles, style, &CharFormatOf); }
  const QTextBlockFormat& Block(int para) {
    return Cached(blocks_, standardBlock_, doc_.paraStyles, para, &BlockFormatOf);
  }

 private:
  const Document& doc_;
  std::vector<std::optional<QTextCharFormat>> chars_;
  std::vector<std::optional<QTextBlockFormat>> blocks_;
  std::optional<QTextCharFormat> plainChar_;
  std::optional<QTextBlockFormat> standardBlock_;

  // The format of styles[i]; that of a default style when i is out of range.
  template <typename Format, typename Style>
  static const Format& Cached(std::vector<std::optional<Format>>& cache, std::optional<Format>& fallback,
                              const std::vector<Style>& styles, int i, Format (*make)(const Style&)) {
    const bool known = i >= 0 && static_cast<size_t>(i) < cache.size();
    std::optional<Format>& f = known ? cache[i] : fallback;
    if (!f) f = make(known ? styles[i] : Style{});
    return *f;
  }
};

constexpr int kMaxListLevel = 16;

// Marks the blocks Qt needs around tables (one before a table that begins
// the document or a cell, one after a table, between two tables) and the
// cells that only pad short rows: while empty they are no paragraph of the
// mail. A paragraph put into such a block replaces its format and the mark.
constexpr int kFillerProperty = QTextFormat::UserProperty + 2;

QTextBlockFormat FillerFormat() {
  QTextBlockFormat f;
  f.setProperty(kFillerProperty, true);
  return f;
}


// Builds the tables and lists of a document while its paragraphs are added:
// before each paragraph it moves the cursor into the paragraph's cell,
// making the tables on the way, and after it adds the paragraph to its list.
class Structure {
 public:
  Structure(const Document& doc, QTextCursor& cursor) : doc_(doc), cursor_(cursor), sizes_(doc.tables.size() + 1) {
    bool first = true;
    for (const Item& item : doc.items) {
      if (!item.newParagraph && !first) continue;
      first = false;
      for (const CellPlace& place : Path(doc.ParaStyleAt(item.paraStyle))) {
        Size& size = sizes_[place.table];
        size.rows = std::max(size.rows, place.row + 1);
        size.columns = std::max(size.columns, place.column + 1);
      }
    }
  }

  // Puts the cursor where a paragraph of style `p` goes. `fresh` says that
  // the cursor stands in an empty block the paragraph may take; returns the
  // same for the new place.
  bool Enter(const body::ParaStyle& p, bool fresh) {
    const std::vector<CellPlace> path = Path(p);
    size_t k = 0;
    while (k < open_.size() && k < path.size() && open_[k].place == path[k]) ++k;
    if (k == open_.size() && k == path.size()) return fresh;
    lists_.clear();
    const bool sameTable = k < open_.size() && k < path.size() && open_[k].place.table == path[k].table;
    while (open_.size() > k + (sameTable ? 1 : 0)) {  // leave the tables the paragraph is not in
      cursor_ = open_.back().table->lastCursorPosition();
      cursor_.movePosition(QTextCursor::NextBlock);
      cursor_.setBlockFormat(FillerFormat());
      closed_.push_back(open_.back().place.table);
      open_.pop_back();
      fresh = true;
    }
    if (sameTable) {
      fresh = MoveTo(*open_[k].table, path[k]);
      open_[k].place = path[k];
      ++k;
    }
    for (; k < path.size(); ++k) {
      // The new table comes after the text so far. Qt gives its cells the
      // format of the cursor's block; they start plain instead (a table
      // after a list item is no list item).
      if (fresh) cursor_.setBlockFormat(FillerFormat());
      const Size& size = sizes_[path[k].table];
      QTextTable* table = cursor_.insertTable(size.rows, size.columns, MailTableFormat());
      for (int r = 0; r < size.rows; ++r)
        for (int c = 0; c < size.columns; ++c) {
          QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
          cell.setBlockFormat(FillerFormat());
        }
      fresh = MoveTo(*table, path[k]);
      open_.push_back(Open{path[k], table});
    }
    return fresh;
  }

  // Leaves every open table (the block after the last one is a filler).
  void Finish() { Enter(body::ParaStyle{}, false); }

  // Makes the cursor's block an item of its list (ends the lists for a
  // paragraph of no list).
  void List(const body::ParaStyle& p) {
    if (p.list == ListKind::None) {
      lists_.clear();
      return;
    }
    const size_t level = static_cast<size_t>(std::clamp(p.listLevel, 1, kMaxListLevel));
    lists_.resize(level);  // deeper lists end here
    OpenList& at = lists_[level - 1];
    if (at.list && at.kind == p.list) {
      at.list->add(cursor_.block());
      return;
    }
    QTextListFormat f;
    static constexpr QTextListFormat::Style kBullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                          QTextListFormat::ListSquare};
    f.setStyle(p.list == ListKind::Number ? QTextListFormat::ListDecimal : kBullets[(level - 1) % 3]);
    f.setIndent(static_cast<int>(level));
    at = OpenList{cursor_.createList(f), p.list};
  }

 private:
  struct Size {
    int rows = 0, columns = 0;
  };
  struct Open {
    CellPlace place;
    QTextTable* table;
  };
  struct OpenList {
    QTextList* list = nullptr;
    ListKind kind = ListKind::None;
  };

  // The paragraph's table path, cut before a table that was already left
  // (its cells went elsewhere in the item list) or a place out of range.
  std::vector<CellPlace> Path(const body::ParaStyle& p) const {
    std::vector<CellPlace> path = doc_.CellPath(p);
    for (size_t i = 0; i < path.size(); ++i)
      if (path[i].row < 0 || path[i].column < 0 ||
          std::find(closed_.begin(), closed_.end(), path[i].table) != closed_.end()) {
        path.resize(i);
        break;
      }
    return path;
  }

  // The cursor at the end of a cell; true when the cell is still empty.
  bool MoveTo(QTextTable& table, const CellPlace& place) {
    const QTextTableCell cell = table.cellAt(place.row, place.column);
    cursor_ = cell.lastCursorPosition();
    return cell.firstPosition() == cell.lastPosition();
  }

  const Document& doc_;
  QTextCursor& cursor_;
  std::vector<Size> sizes_;  // by table number
  std::vector<Open> open_;
  std::vector<int> closed_;
  std::vector<OpenList> lists_;  // by level - 1
};

}  // namespace

QTextTableFormat MailTableFormat() {
  QTextTableFormat f;
  f.setBorder(1);
  f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  f.setBorderBrush(QColor(160, 160, 160));
  f.setBorderCollapse(true);
  f.setCellSpacing(0);
  f.setCellPadding(4);
  return f;
}

void DocumentToQText(const Document& doc, QTextDocument& out) { DocumentToQText(doc, out, doc.items.size(), nullptr); }

bool DocumentToQText(const Document& doc, QTextDocument& out, size_t itemCount, const std::atomic<bool>* cancel) {
  const bool undo = out.isUndoRedoEnabled();
  out.setUndoRedoEnabled(false);
  out.clear();
  QTextCursor cursor(&out);
  cursor.beginEditBlock();
  FormatCache formats(doc);
  Structure structure(doc, cursor);
  const size_t count = std::min(itemCount, doc.items.size());
  bool first = true;
  bool fresh = true;  // the cursor's block is empty and takes the next paragraph
  bool done = true;
  for (size_t i = 0; i < count; ++i) {
    if (cancel && i % 1024 == 0 && cancel->load(std::memory_order_relaxed)) {
      done = false;
      break;
    }
    const Item& item = doc.items[i];
    if (item.newParagraph || first) {
      const body::ParaStyle para = doc.ParaStyleAt(item.paraStyle);
      fresh = structure.Enter(para, fresh);
      const QTextBlockFormat& block = formats.Block(item.paraStyle);
      if (fresh) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(formats.Char(item.style));
      } else {
        cursor.insertBlock(block, formats.Char(item.style));
      }
      fresh = first = false;
      structure.List(para);
      if (para.list != ListKind::None && item.kind == ItemKind::ListMarker) continue;  // the list draws it
    } else if (item.lineBreak) {
      cursor.insertText(QString(QChar::LineSeparator), formats.Char(item.style));
    }
    if (item.kind == ItemKind::Picture) {
      QTextImageFormat image;
      image.setName(QString::fromStdString(item.target));
      if (!item.anchor.empty()) {
        image.setAnchor(true);
        image.setAnchorNames({QString::fromStdString(item.anchor)});
      }
      if (item.width > 0) image.setWidth(item.width);
      if (item.height > 0) image.setHeight(item.height);
      cursor.insertImage(image);
      continue;
    }
    if (item.text.empty()) continue;
    const QString text = QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size()));
    const bool link = !item.target.empty() && body::IsSafeLinkTarget(item.target);
    if (!link && item.anchor.empty()) {
      cursor.insertText(text, formats.Char(item.style));
      continue;
    }
    QTextCharFormat format = formats.Char(item.style);
    if (link) {
      format.setAnchor(true);
      format.setAnchorHref(QString::fromStdString(item.target));
    }
    if (!item.anchor.empty()) {
      format.setAnchor(true);
      format.setAnchorNames({QString::fromStdString(item.anchor)});
    }
    cursor.insertText(text, format);
  }
  structure.Finish();
  cursor.endEditBlock();
  out.setUndoRedoEnabled(undo);
  return done;
}

namespace {

// Collects the text and paragraph styles of a QTextDocument, one per look.
class Reader {
 public:
  Reader(Document& doc, const TextStyle& base) : doc_(doc), base_(base) {
    StyleOf(base);
    ParaOf(ParaStyle{});
  }

  void Block(const QTextBlock& block) {
    const QTextBlockFormat bf = block.blockFormat();
    ParaStyle p;
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    p.alignment = a & Qt::AlignHCenter ? Alignment::Center
                  : a & Qt::AlignRight  ? Alignment::Right
                  : a & Qt::AlignJustify ? Alignment::Justify
                                         : Alignment::Left;
    p.leftIndent = static_cast<int>(bf.leftMargin());
    p.rightIndent = static_cast<int>(bf.rightMargin());
    p.firstIndent = static_cast<int>(bf.textIndent());
    p.quoteLevel = bf.property(kQuoteLevelProperty).toInt();
    if (QTextTable* table = QTextCursor(block).currentTable()) {
      const QTextTableCell cell = table->cellAt(block.position());
      p.table = TableOf(table);
      p.row = cell.row();
      p.column = cell.column();
    }
    const QTextList* list = block.textList();
    if (list) {
      const int style = list->format().style();
      p.list = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                       style == QTextListFormat::ListSquare
                   ? ListKind::Bullet
                   : ListKind::Number;
      p.listLevel = std::clamp(list->format().indent(), 1, kMaxListLevel);
      p.leftIndent += body::kListIndent * p.listLevel;
    }
    para_ = ParaOf(p);
    newParagraph_ = true;
    lineBreak_ = false;
    if (list) {  // the marker the list draws becomes the paragraph's first item
      Item marker;
      marker.kind = ItemKind::ListMarker;
      marker.text = p.list == ListKind::Bullet ? "\u2022 " : std::to_string(list->itemNumber(block) + 1) + ". ";
      Add(std::move(marker), StyleOf(Look(block.charFormat())));
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) Fragment(it.fragment());
    if (newParagraph_) Add(Item{}, StyleOf(Look(block.charFormat())));  // an empty paragraph
    else if (lineBreak_) Add(Item{}, lastStyle_);                       // it ends with an empty line
  }

 private:
  void Fragment(const QTextFragment& fragment) {
    const QTextCharFormat cf = fragment.charFormat();
    if (cf.isImageFormat()) {
      const QTextImageFormat image = cf.toImageFormat();
      for (qsizetype i = 0; i < fragment.length(); ++i) {
        Item item;
        item.kind = ItemKind::Picture;
        item.target = image.name().toStdString();
        item.width = static_cast<int>(image.width());
        item.height = static_cast<int>(image.height());
        Add(std::move(item), 0);
      }
      return;
    }
    TextStyle look = Look(cf);
    std::string target;
    if (cf.isAnchor() && !cf.anchorHref().isEmpty()) {
      target = cf.anchorHref().toStdString();
      look.hyperlink = body::IsSafeLinkTarget(target);
      if (!look.hyperlink) target.clear();
    }
    const int style = StyleOf(look);
    // A named place starts at the fragment's first item.
    const QStringList names = cf.isAnchor() ? cf.anchorNames() : QStringList();
    std::string anchor = names.isEmpty() ? std::string() : names.first().left(256).toStdString();
    // A line separator starts a new line; one that ends the block leaves an
    // empty line, added when the block ends.
    const QStringList lines = fragment.text().split(QChar::LineSeparator);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) {
        if (lineBreak_) Add(Item{}, style);  // an empty line between two separators
        lineBreak_ = true;
      }
      if (lines[i].isEmpty()) {
        // A block that begins with a separator begins with an empty line.
        if (i == 0 && newParagraph_ && lines.size() > 1) Add(Item{}, style);
        continue;
      }
      Item item;
      item.text = lines[i].toStdString();
      item.target = target;
      item.anchor = std::move(anchor);
      anchor.clear();
      Add(std::move(item), style);
    }
    lastStyle_ = style;
  }

  TextStyle Look(const QTextCharFormat& cf) const {
    TextStyle s = base_;
    const QStringList families = cf.fontFamilies().toStringList();
    if (!families.isEmpty()) s.fontName = families.first().toStdString();
    if (cf.hasProperty(QTextFormat::FontPointSize)) s.size = static_cast<int>(cf.fontPointSize() + 0.5);
    if (cf.hasProperty(QTextFormat::ForegroundBrush) && cf.foreground().style() != Qt::NoBrush) {
      const QColor c = cf.foreground().color();
      s.colour = Colour{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
    }
    if (cf.hasProperty(QTextFormat::FontWeight)) s.bold = cf.fontWeight() >= QFont::DemiBold;
    if (cf.hasProperty(QTextFormat::FontItalic)) s.italic = cf.fontItalic();
    if (cf.hasProperty(QTextFormat::TextUnderlineStyle) || cf.hasProperty(QTextFormat::FontUnderline))
      s.underline = cf.fontUnderline();
    if (cf.hasProperty(QTextFormat::FontFixedPitch)) s.fixedPitch = cf.fontFixedPitch();
    s.hyperlink = false;
    return s;
  }

  void Add(Item item, int style) {
    item.style = style;
    item.paraStyle = para_;
    item.newParagraph = newParagraph_;
    item.lineBreak = !newParagraph_ && lineBreak_;
    newParagraph_ = lineBreak_ = false;
    doc_.items.push_back(std::move(item));
  }

  int StyleOf(const TextStyle& s) {
    const auto key = std::make_tuple(s.fontName, s.size, s.colour.r, s.colour.g, s.colour.b, s.bold, s.italic,
                                     s.underline, s.fixedPitch, s.hyperlink);
    const auto [it, added] = styles_.emplace(key, 0);
    if (added) it->second = doc_.AddTextStyle(s);
    return it->second;
  }

  // The number of a table, given when first met (an enclosing table first).
  int TableOf(QTextTable* table) {
    if (const auto it = tables_.find(table); it != tables_.end()) return it->second;
    body::Table t;
    if (auto* parent = qobject_cast<QTextTable*>(table->parentFrame())) {
      const QTextTableCell cell = parent->cellAt(table->firstPosition());
      t.parent = TableOf(parent);
      t.parentRow = cell.row();
      t.parentColumn = cell.column();
    }
    doc_.tables.push_back(t);
    const int number = static_cast<int>(doc_.tables.size());
    tables_.emplace(table, number);
    return number;
  }

  int ParaOf(const ParaStyle& p) {
    for (size_t i = 0; i < doc_.paraStyles.size(); ++i)
      if (doc_.paraStyles[i] == p) return static_cast<int>(i);
    return doc_.AddParaStyle(p);
  }

  Document& doc_;
  TextStyle base_;
  std::map<std::tuple<std::string, int, uint8_t, uint8_t, uint8_t, bool, bool, bool, bool, bool>, int> styles_;
  std::map<const QTextTable*, int> tables_;
  int para_ = 0;
  int lastStyle_ = 0;
  bool newParagraph_ = true;
  bool lineBreak_ = false;
};

}  // namespace

namespace {

bool IsTableFiller(const QTextBlock& block) {
  return block.length() == 1 && !block.textList() && block.blockFormat().boolProperty(kFillerProperty);
}

}  // namespace

Document QTextToDocument(const QTextDocument& in, const TextStyle& base) {
  Document doc;
  Reader reader(doc, base);
  for (QTextBlock block = in.begin(); block.isValid(); block = block.next())
    if (!IsTableFiller(block)) reader.Block(block);
  return doc;
}

}  // namespace velmor::ui
