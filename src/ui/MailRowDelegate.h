// Draws the rows of a mail list. The first shown column carries the row's
// composed state image, draws answers grey and shows, on a collapsed thread
// top with unread answers, their number after its text: " (3)". Rows have the
// standard colour; with thread banding every thread whose top is at an odd
// position has the alternate colour (the whole thread shares its top's).
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QTreeView;

namespace velmor::ui {

class TEMailListImageBuilder;

class TMailRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TMailRowDelegate(QTreeView& view);

  // The subject as shown: with the unread answers of a collapsed thread.
  static QString SubjectText(const QString& subject, int unreadAnswers, bool expanded);

  struct TLook {
    QColor standard, alternate;  // invalid: the view's own
    bool banding = false;
  };
  void SetLook(const TLook& look);
  const TLook& Look() const { return look_; }
  // The row images (none: no images); not owned, must outlive the delegate's use.
  void SetImages(const TEMailListImageBuilder* images) { images_ = images; }
  // The background of the row of index.
  QColor RowColor(const QModelIndex& index) const;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
  bool FirstShownColumn(const QModelIndex& index) const;

  QTreeView& view_;
  TLook look_;
  const TEMailListImageBuilder* images_ = nullptr;
};

}  // namespace velmor::ui
