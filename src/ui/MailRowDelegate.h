// Draws the rows of a mail list: a collapsed thread top with unread answers
// shows their number after its subject, " (3)".
#pragma once

#include <QStyledItemDelegate>

class QTreeView;

namespace velmor::ui {

class TMailRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TMailRowDelegate(QTreeView& view);

  // The subject as shown: with the unread answers of a collapsed thread.
  static QString SubjectText(const QString& subject, int unreadAnswers, bool expanded);

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
  QTreeView& view_;
};

}  // namespace velmor::ui
