#include "ui/MailRowDelegate.h"

#include "ui/Icons.h"
#include "ui/MailListModel.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTreeView>

namespace velmor::ui {

TMailRowDelegate::TMailRowDelegate(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

QString TMailRowDelegate::SubjectText(const QString& subject, int unreadAnswers, bool expanded) {
  if (expanded || unreadAnswers <= 0) return subject;
  return subject + QStringLiteral(" (%1)").arg(unreadAnswers);
}

void TMailRowDelegate::SetLook(const TLook& look) {
  look_ = look;
  view_.viewport()->update();
}

bool TMailRowDelegate::FirstShownColumn(const QModelIndex& index) const {
  const QHeaderView* header = view_.header();
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    if (!header->isSectionHidden(logical)) return logical == index.column();
  }
  return false;
}

QColor TMailRowDelegate::RowColor(const QModelIndex& index) const {
  QModelIndex top = index;
  while (top.parent().isValid()) top = top.parent();
  if (look_.banding && top.row() % 2 == 1 && look_.alternate.isValid()) return look_.alternate;
  return look_.standard;
}

void TMailRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QColor background = RowColor(index);
  if (background.isValid()) option->backgroundBrush = background;
  if (!FirstShownColumn(index)) return;
  if (images_ && !images_->Empty()) {
    const QImage& image = images_->Image(index.data(TMailListModel::RowIconRole).toInt());
    if (!image.isNull()) {
      option->features |= QStyleOptionViewItem::HasDecoration;
      option->icon = images_->Icon(index.data(TMailListModel::RowIconRole).toInt());
      option->decorationSize = image.size();
    }
  }
  if (index.parent().isValid()) {
    // Answers: a grey that stays readable, the text colour a third of the
    // way towards the background.
    const QColor text = option->palette.color(QPalette::Text);
    const QColor base = background.isValid() ? background : option->palette.color(QPalette::Base);
    const QColor grey((2 * text.red() + base.red()) / 3, (2 * text.green() + base.green()) / 3,
                      (2 * text.blue() + base.blue()) / 3);
    option->palette.setColor(QPalette::Text, grey);
    return;
  }
  option->text = SubjectText(option->text, index.data(TMailListModel::ThreadUnreadRole).toInt(),
                             view_.isExpanded(index.siblingAtColumn(0)));
}

}  // namespace velmor::ui
