/*
 * Keeps one element list per header line, rebuilt by SetAddresses and SetText. Relayout turns the
 * lists into zones, each a rectangle for a caption, an address or a word of text, and fixes the
 * widget's height from them. paintEvent only draws those zones. The mouse handlers find elements
 * through ZoneAt and mark them selected, and MakeMenu builds its actions from that selection.
 * Zones and height are derived data, so Relayout must follow every change of content, width, font,
 * border or form.
 */
#include "ui/preview/EMailHeaderLabel.h"

#include "mime/Addresses.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace velmor::ui::preview {

namespace {

// Also the extra width of each caption, so in the listed form the value column starts kGap after
// the widest caption.
constexpr int kGap = 10;      // before a caption that continues a row, and after each caption
constexpr int kAddressGap = 4;  // between two addresses

QFont BoldOf(QFont font) {
  font.setBold(true);
  return font;
}

}  // namespace

TEMailHeaderLabel::TEMailHeaderLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Without tracking, mouseMoveEvent only arrives while a button is held, which is all the drag
  // selection needs.
  setMouseTracking(false);
  // Gives an empty label its height at once: with no elements, y stays at border_, so the height
  // is one lineHeight plus border_ - 4.
  Relayout();
}

QString TEMailHeaderLabel::Caption(TLine line) {
  switch (line) {
    case FromLine: return tr("From");
    case ToLine: return tr("To");
    case CCLine: return tr("CC");
    case BCCLine: return tr("BCC");
    case SubjectLine: return tr("Subject");
    case DateLine: return tr("Send on");
    // kLineCount is only the count; it has an empty caption.
    case kLineCount: break;
  }
  return {};
}

void TEMailHeaderLabel::SetListed(bool listed) {
  if (listed_ == listed) return;
  listed_ = listed;
  Relayout();
}

void TEMailHeaderLabel::SetFullEMail(bool full) {
  if (fullEMail_ == full) return;
  fullEMail_ = full;
  // The shown text must change before Relayout, since the layout measures e.text.
  ReformAddresses();
  Relayout();
}

void TEMailHeaderLabel::SetBorderSize(int size) {
  // A negative size is treated as 0.
  border_ = std::max(0, size);
  Relayout();
}

void TEMailHeaderLabel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  update();
}

void TEMailHeaderLabel::SetAddresses(TLine line, const QString& list) {
  std::vector<TElement>& elements = lines_[line];
  elements.clear();
  const std::string text = list.toStdString();
  for (const TAddressEntry& entry : ParseAddressList(text)) {
    TElement e;
    e.kind = AddressElement;
    e.full = QString::fromStdString(FormatAddress(entry.name, entry.address));
    e.shortForm = QString::fromStdString(entry.name.empty() ? entry.address : entry.name);
    elements.push_back(std::move(e));
  }
  // Only the final address gets no ";" in ReformAddresses.
  for (size_t i = 0; i < elements.size(); ++i) elements[i].last = i + 1 == elements.size();
  ReformAddresses();
  Relayout();
}

void TEMailHeaderLabel::SetText(TLine line, const QString& text) {
  std::vector<TElement>& elements = lines_[line];
  elements.clear();
  QString shown = text;
  // One row of text: line breaks of a header never start rows of their own.
  shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  // Blank text adds no element, so the whole line, caption included, is left out of the layout.
  if (!shown.trimmed().isEmpty()) {
    TElement e;
    e.kind = TextElement;
    e.text = shown;
    elements.push_back(std::move(e));
  }
  Relayout();
}

void TEMailHeaderLabel::ReformAddresses() {
  // Only the address lines From to BCC; Subject and Send on keep their text as set.
  for (int line = FromLine; line <= BCCLine; ++line)
    for (TElement& e : lines_[line])
      e.text = (fullEMail_ ? e.full : e.shortForm) + (e.last ? QString() : QStringLiteral(";"));
}

void TEMailHeaderLabel::Relayout() {
  zones_.clear();
  const QFontMetrics fm(font());
  const QFontMetrics bold(BoldOf(font()));
  const int lineHeight = fm.height() + 4;
  // The floor keeps at least one pixel of row room; a zero width with border 4 gives right = 5.
  const int right = std::max(width() - border_, border_ + 1);
  int captionsWidth = 0;
  // Listed, every caption takes the widest caption's width plus kGap; empty lines do not count.
  if (listed_)
    for (int line = 0; line < kLineCount; ++line)
      if (!lines_[line].empty())
        captionsWidth = std::max(captionsWidth, bold.horizontalAdvance(Caption(static_cast<TLine>(line))) + kGap);
  int x = border_, y = border_;
  for (int line = 0; line < kLineCount; ++line) {
    std::vector<TElement>& elements = lines_[line];
    if (elements.empty()) continue;
    const QString caption = Caption(static_cast<TLine>(line));
    const int captionWidth = listed_ ? captionsWidth : bold.horizontalAdvance(caption) + kGap;
    const int firstWidth = fm.horizontalAdvance(elements.front().text);
    // Compact, a line stays on the current row only when its caption, its first element and a gap
    // fit. Example: right 400, x 300, caption 40, first element 70 needs 120 of the 100 left, so
    // it starts a new row. Listed always starts a new row.
    if (x != border_) {
      if (listed_ || captionWidth + firstWidth + kGap > right - x) {
        x = border_;
        y += lineHeight;
      } else {
        x += kGap;
      }
    }
    if (x + captionWidth > right && x != border_) {
      x = border_;
      y += lineHeight;
    }
    zones_.push_back({QRect(x, y, captionWidth, lineHeight), line, -1, caption});
    x += captionWidth;
    // Continuation rows start under the values in the listed form.
    const int rowStart = listed_ ? border_ + captionsWidth : border_;
    auto newRow = [&] {
      x = rowStart;
      y += lineHeight;
    };
    for (size_t i = 0; i < elements.size(); ++i) {
      TElement& e = elements[i];
      if (e.kind == AddressElement) {
        const int w = fm.horizontalAdvance(e.text);
        // Wraps only when something is already on the row, so an address wider than the row stays
        // put and runs past the edge.
        if (x + w > right && x > rowStart) newRow();
        e.left = x;
        e.width = w;
        zones_.push_back({QRect(x, y, w, lineHeight), line, static_cast<int>(i), e.text});
        x += w + kAddressGap;
        continue;
      }
      // Text, word by word: a word ends after a blank or tab.
      e.left = x;
      int start = 0;
      const int length = static_cast<int>(e.text.size());
      // A word is its non-blank run plus the blanks after it: "Re: hello world" gives "Re: ",
      // "hello " and "world".
      while (start < length) {
        int end = start;
        while (end < length && e.text[end] != QLatin1Char(' ') && e.text[end] != QLatin1Char('\t')) ++end;
        while (end < length && (e.text[end] == QLatin1Char(' ') || e.text[end] == QLatin1Char('\t'))) ++end;
        const QString word = e.text.mid(start, end - start);
        const int w = fm.horizontalAdvance(word);
        if (x + w > right && x > rowStart) newRow();
        // The drawn rectangle is clipped at the right edge, yet x advances by the full width.
        zones_.push_back({QRect(x, y, std::min(w, right - x), lineHeight), line, static_cast<int>(i), word});
        x += w;
        start = end;
      }
      e.width = x - e.left;
    }
  }
  // Example: border 4 and a font height of 14 give lineHeight 18; a single row at y = 4 makes the
  // height 4 + 18 + 4 - 4 = 22.
  const int height = y + lineHeight + border_ - 4;
  // setFixedHeight may resize the label and call Relayout again; at an unchanged width that gives
  // the same height, and the comparison stops it there.
  if (height != height_) {
    height_ = height;
    setFixedHeight(height);
    updateGeometry();
    emit resized();
  }
  update();
}

QSize TEMailHeaderLabel::sizeHint() const { return {400, height_}; }
QSize TEMailHeaderLabel::minimumSizeHint() const { return {50, height_}; }

void TEMailHeaderLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette pal = palette();
  if (!transparent_) p.fillRect(rect(), pal.color(QPalette::Button));
  const QFont normal = font();
  const QFont bold = BoldOf(font());
  for (const TZone& zone : zones_) {
    // Captions have element -1 and can never show as selected.
    const bool selected = zone.element >= 0 && lines_[zone.line][zone.element].selected;
    if (selected) p.fillRect(zone.rect, pal.color(QPalette::Highlight));
    p.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
    p.setFont(zone.element < 0 ? bold : normal);
    // drawText with a plain QString: never markup.
    p.drawText(zone.rect.adjusted(0, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, zone.text);
  }
}

void TEMailHeaderLabel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void TEMailHeaderLabel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) Relayout();
}

const TEMailHeaderLabel::TZone* TEMailHeaderLabel::ZoneAt(const QPoint& point) const {
  for (const TZone& zone : zones_)
    if (zone.rect.contains(point)) return &zone;
  return nullptr;
}

int TEMailHeaderLabel::SelectedLine() const {
  for (int line = 0; line < kLineCount; ++line)
    for (const TElement& e : lines_[line])
      if (e.selected) return line;
  return -1;
}

void TEMailHeaderLabel::ClearSelection() {
  for (auto& line : lines_)
    for (TElement& e : line) e.selected = false;
  update();
}

bool TEMailHeaderLabel::SelectElement(int line, int element) {
  if (line < 0 || line >= kLineCount || element < 0 || element >= static_cast<int>(lines_[line].size())) return false;
  const int selectedLine = SelectedLine();
  // A selection stays within one line; an element of another line is refused.
  if (selectedLine >= 0 && selectedLine != line) return false;
  lines_[line][element].selected = true;
  update();
  return true;
}

QString TEMailHeaderLabel::SelectionText() const {
  const int line = SelectedLine();
  if (line < 0) return {};
  QStringList parts;
  for (const TElement& e : lines_[line])
    if (e.selected) parts.append(e.kind == AddressElement ? e.full : e.text);
  // Addresses pass on in full form even while the short form is shown.
  return parts.join(QLatin1Char(';'));
}

void TEMailHeaderLabel::mousePressEvent(QMouseEvent* event) {
  const TZone* zone = ZoneAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    // A plain click clears the selection first, so clicking a caption or empty space leaves
    // nothing selected; Shift or Ctrl adds to it.
    if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) ClearSelection();
    if (zone && zone->element >= 0) SelectElement(zone->line, zone->element);
  } else if (event->button() == Qt::RightButton) {
    // A right-click on an element already selected keeps the whole selection, so the menu acts on
    // all of it.
    if (zone && zone->element >= 0 && !lines_[zone->line][zone->element].selected) {
      ClearSelection();
      SelectElement(zone->line, zone->element);
    }
  }
  QWidget::mousePressEvent(event);
}

void TEMailHeaderLabel::mouseMoveEvent(QMouseEvent* event) {
  // Dragging adds each element passed over; those of other lines are refused by SelectElement.
  if (event->buttons() & Qt::LeftButton)
    if (const TZone* zone = ZoneAt(event->position().toPoint()); zone && zone->element >= 0)
      SelectElement(zone->line, zone->element);
  QWidget::mouseMoveEvent(event);
}

QMenu* TEMailHeaderLabel::MakeMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  const int line = SelectedLine();
  // Taken by value now; the actions use the selection as it was when the menu was made.
  const QString selection = SelectionText();
  if (line >= 0) {
    menu->addAction(tr("&Copy"), this, [selection] { QApplication::clipboard()->setText(selection); });
    // Address commands appear only for the From, To, CC and BCC lines.
    if (line <= BCCLine) {
      menu->addSeparator();
      menu->addAction(tr("&New EMail to selected"), this, [this, selection] { emit newEMail(selection); });
      menu->addAction(tr("&Reply to selected"), this, [this, selection] { emit reply(selection); });
      menu->addAction(tr("&Save selected as contacts"), this, [this, selection] { emit saveContact(selection); });
      menu->addAction(tr("&Save selected as contacts to..."), this, [this, selection] { emit saveContactTo(selection); });
    }
  }
  menu->addSeparator();
  QAction* compact = menu->addAction(tr("Use &compact format"), this, [this] {
    SetListed(!listed_);
    emit configChanged();
  });
  compact->setCheckable(true);
  // Checked means compact, so it shows the opposite of listed_.
  compact->setChecked(!listed_);
  QAction* full = menu->addAction(tr("Show &Email addresses"), this, [this] {
    SetFullEMail(!fullEMail_);
    emit configChanged();
  });
  full->setCheckable(true);
  full->setChecked(fullEMail_);
  return menu;
}

void TEMailHeaderLabel::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MakeMenu(this);
  // The menu deletes itself when closed, since contextMenuEvent keeps no pointer to it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace velmor::ui::preview
