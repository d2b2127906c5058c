/*
 * Customises each cell of the mail tree in two stages. initStyleOption sets colours, alignment,
 * the row image and the subject suffix. paint lets the base class draw with that option, then adds
 * preview lines below the top line. sizeHint and paint both get the preview by asking PreviewRole
 * on the row's column 0, so row height and drawn lines stay in step. Backgrounds come from
 * RowColor, which uses the thread top's position and the current TLook; SetLook repaints the
 * viewport so a new look shows at once.
 */
#include "ui/MailRowDelegate.h"

#include "ui/Icons.h"
#include "ui/MailListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTreeView>

namespace velmor::ui {

// The view is the delegate's parent and the source of header state, fonts and expansion.
TMailRowDelegate::TMailRowDelegate(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

QString TMailRowDelegate::SubjectText(const QString& subject, int unreadAnswers, bool expanded) {
  // For example, subject "Hi" with 3 unread answers, collapsed, gives "Hi (3)"; expanded or with
  // no unread answers it stays "Hi".
  if (expanded || unreadAnswers <= 0) return subject;
  return subject + QStringLiteral(" (%1)").arg(unreadAnswers);
}

void TMailRowDelegate::SetLook(const TLook& look) {
  look_ = look;
  view_.viewport()->update();
}

namespace {

// A colour between text and background: a third of the way towards the
// background stays readable.
QColor Between(const QColor& text, const QColor& base) {
  // Weighs text 2 to background 1 per channel: black text on white gives (85, 85, 85).
  return QColor((2 * text.red() + base.red()) / 3, (2 * text.green() + base.green()) / 3,
                (2 * text.blue() + base.blue()) / 3);
}

}  // namespace

int TMailRowDelegate::FirstShownLogical() const {
  const QHeaderView* header = view_.header();
  // This walks visual positions, so a moved column counts where it is shown. The result is -1 when
  // every section is hidden.
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    if (!header->isSectionHidden(logical)) return logical;
  }
  return -1;
}

bool TMailRowDelegate::FirstShownColumn(const QModelIndex& index) const {
  return FirstShownLogical() == index.column();
}

bool TMailRowDelegate::PreviewColumn(const QModelIndex& index) const {
  const bool subjectShown = !view_.header()->isSectionHidden(TMailListModel::SubjectColumn);
  // The subject column wins whenever it is shown, wherever it was moved; otherwise the leftmost
  // shown column takes the preview.
  return index.column() == (subjectShown ? int(TMailListModel::SubjectColumn) : FirstShownLogical());
}

QStringList TMailRowDelegate::PreviewLines(const QModelIndex& index) {
  // Column 0 is asked whatever the cell, so every cell of a row sees the same lines.
  const QString text = index.siblingAtColumn(0).data(TMailListModel::PreviewRole).toString();
  if (text.isEmpty()) return {};
  return text.split(QLatin1Char('\n'));
}

QFont TMailRowDelegate::PreviewFont() const {
  QFont font = view_.font();
  font.setBold(false);
  font.setItalic(false);
  return font;
}

QSize TMailRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  if (!PreviewColumn(index)) return size;
  const qsizetype lines = PreviewLines(index).size();
  // Adds every preview line at the plain font's spacing plus 2 pixels: 3 lines at 16 pixels make
  // the cell 50 pixels taller.
  if (lines > 0) size.rheight() += static_cast<int>(lines) * QFontMetrics(PreviewFont()).lineSpacing() + 2;
  return size;
}

void TMailRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The base class draws the cell first, with the option from initStyleOption holding its content
  // to the top line.
  QStyledItemDelegate::paint(painter, option, index);
  if (!PreviewColumn(index)) return;
  const QStringList lines = PreviewLines(index);
  if (lines.isEmpty()) return;
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // Under the text of the top line, where the style put it.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
  // Lines start where the cell without a preview would end, one pixel up. That height comes from
  // the base class's size hint, not this delegate's grown one.
  area.setTop(opt.rect.top() + QStyledItemDelegate::sizeHint(option, index).height() - 1);
  const bool selected = opt.state & QStyle::State_Selected;
  const QColor background = RowColor(index);
  // Selected rows use the highlighted text colour so the preview stays readable. Otherwise the
  // grey is mixed against the row's own colour, or the palette base when the row has none.
  const QColor colour = selected ? opt.palette.color(QPalette::HighlightedText)
                                 : Between(opt.palette.color(QPalette::Text),
                                           background.isValid() ? background : opt.palette.color(QPalette::Base));
  const QFont font = PreviewFont();
  const QFontMetrics metrics(font);
  painter->save();
  painter->setClipRect(opt.rect);
  painter->setFont(font);
  painter->setPen(colour);
  int y = area.top();
  for (const QString& line : lines) {
    // A line is drawn only if it fits whole inside the cell, and each line is elided to the text
    // area's width.
    if (y + metrics.height() > opt.rect.bottom() + 1) break;
    painter->drawText(QRect(area.left(), y, area.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(line, Qt::ElideRight, area.width()));
    y += metrics.lineSpacing();
  }
  painter->restore();
}

QColor TMailRowDelegate::RowColor(const QModelIndex& index) const {
  QModelIndex top = index;
  while (top.parent().isValid()) top = top.parent();
  // Banding needs a valid alternate colour. For example, with top rows 0, 1, 2, row 1 and all its
  // answers get the alternate and the rest the standard. An invalid standard colour leaves the
  // view's own.
  if (look_.banding && top.row() % 2 == 1 && look_.alternate.isValid()) return look_.alternate;
  return look_.standard;
}

void TMailRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QColor background = RowColor(index);
  if (background.isValid()) option->backgroundBrush = background;
  // A row with preview lines keeps its cells' texts and images on its top line.
  if (!PreviewLines(index).isEmpty()) {
    // Keeps the horizontal alignment and replaces only the vertical part with top.
    option->displayAlignment = (option->displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
  }
  // The image, the grey of answers and the subject suffix belong only to the first shown column.
  if (!FirstShownColumn(index)) return;
  if (images_ && !images_->Empty()) {
    const QImage& image = images_->Image(index.data(TMailListModel::RowIconRole).toInt());
    // Only an image that exists for the row's icon number sets a decoration, sized to that image.
    if (!image.isNull()) {
      option->features |= QStyleOptionViewItem::HasDecoration;
      option->icon = images_->Icon(index.data(TMailListModel::RowIconRole).toInt());
      option->decorationSize = image.size();
    }
  }
  if (index.parent().isValid()) {
    // Answers: a grey that stays readable, the text colour a third of the
    // way towards the background.
    option->palette.setColor(QPalette::Text,
                             Between(option->palette.color(QPalette::Text),
                                     background.isValid() ? background : option->palette.color(QPalette::Base)));
    return;
  }
  // Only thread tops reach here. The suffix depends on whether column 0 of the row is expanded in
  // the view.
  option->text = SubjectText(option->text, index.data(TMailListModel::ThreadUnreadRole).toInt(),
                             view_.isExpanded(index.siblingAtColumn(0)));
}

}  // namespace velmor::ui
