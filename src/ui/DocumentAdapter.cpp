#include "ui/DocumentAdapter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace velmor::ui {

namespace {

using body::Alignment;
using body::Colour;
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
  f.setLeftMargin(p.leftIndent);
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

}  // namespace

void DocumentToQText(const Document& doc, QTextDocument& out) { DocumentToQText(doc, out, doc.items.size(), nullptr); }

bool DocumentToQText(const Document& doc, QTextDocument& out, size_t itemCount, const std::atomic<bool>* cancel) {
  const bool undo = out.isUndoRedoEnabled();
  out.setUndoRedoEnabled(false);
  out.clear();
  QTextCursor cursor(&out);
  cursor.beginEditBlock();
  FormatCache formats(doc);
  const size_t count = std::min(itemCount, doc.items.size());
  bool first = true;
  bool done = true;
  for (size_t i = 0; i < count; ++i) {
    if (cancel && i % 1024 == 0 && cancel->load(std::memory_order_relaxed)) {
      done = false;
      break;
    }
    const Item& item = doc.items[i];
    if (item.newParagraph || first) {
      const QTextBlockFormat& block = formats.Block(item.paraStyle);
      if (first) cursor.setBlockFormat(block);
      else cursor.insertBlock(block, formats.Char(item.style));
      first = false;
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
    para_ = ParaOf(p);
    newParagraph_ = true;
    lineBreak_ = false;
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

  int ParaOf(const ParaStyle& p) {
    for (size_t i = 0; i < doc_.paraStyles.size(); ++i)
      if (doc_.paraStyles[i] == p) return static_cast<int>(i);
    return doc_.AddParaStyle(p);
  }

  Document& doc_;
  TextStyle base_;
  std::map<std::tuple<std::string, int, uint8_t, uint8_t, uint8_t, bool, bool, bool, bool, bool>, int> styles_;
  int para_ = 0;
  int lastStyle_ = 0;
  bool newParagraph_ = true;
  bool lineBreak_ = false;
};

}  // namespace

Document QTextToDocument(const QTextDocument& in, const TextStyle& base) {
  Document doc;
  Reader reader(doc, base);
  for (QTextBlock block = in.begin(); block.isValid(); block = block.next()) reader.Block(block);
  return doc;
}

}  // namespace velmor::ui
