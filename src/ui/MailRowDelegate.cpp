#include "ui/MailRowDelegate.h"

#include "ui/MailListModel.h"

#include <QTreeView>

namespace velmor::ui {

TMailRowDelegate::TMailRowDelegate(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

QString TMailRowDelegate::SubjectText(const QString& subject, int unreadAnswers, bool expanded) {
  if (expanded || unreadAnswers <= 0) return subject;
  return subject + QStringLiteral(" (%1)").arg(unreadAnswers);
}

void TMailRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (index.column() != TMailListModel::SubjectColumn || index.parent().isValid()) return;
  option->text = SubjectText(option->text, index.data(TMailListModel::ThreadUnreadRole).toInt(),
                             view_.isExpanded(index));
}

}  // namespace velmor::ui
