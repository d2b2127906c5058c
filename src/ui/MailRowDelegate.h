// Draws the rows of a mail list. The first shown column carries the row's
// composed state image, draws answers grey and shows, on a collapsed thread
// top with unread answers, their number after its text: " (3)". Rows have the
// standard colour; with thread banding every thread whose top is at an odd
// position has the alternate colour (the whole thread shares its top's).
// An unread mail with a preview text shows its lines under the subject (in
// the subject column, or the first shown one when the subject is hidden), in
// the list's plain font and a grey between text and background; the row
// grows by those lines and its other cells keep to the top line.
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
  // The preview lines of index's row (none without a preview text).
  static QStringList PreviewLines(const QModelIndex& index);
  // Whether index is the cell that shows its row's preview text.
  bool PreviewColumn(const QModelIndex& index) const;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
  int FirstShownLogical() const;
  bool FirstShownColumn(const QModelIndex& index) const;
  // The plain font of the preview lines: the list's, neither bold nor italic.
  QFont PreviewFont() const;

  QTreeView& view_;
  TLook look_;
  const TEMailListImageBuilder* images_ = nullptr;
};

}  // namespace velmor::ui
