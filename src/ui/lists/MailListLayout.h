// The column layout of the mail list: the record list layout
// (TRecordListLayout: columns, colours, font, sort order, header menu) with
// what mail adds: the date format of the date column, the row images, rows
// banded by thread (painted by the mail row delegate), unread mail in bold
// and the preview lines of unread mail.
//
// Threads: GUI thread only.
#pragma once

#include "ui/Icons.h"
#include "ui/lists/RecordListLayout.h"

namespace velmor::ui {
class TMailListModel;
class TMailRowDelegate;
}  // namespace velmor::ui

namespace velmor::ui::lists {

class TMailListLayout final : public TRecordListLayout {
  Q_OBJECT
public:
  // view shows model over set; its delegate must be a TMailRowDelegate. The
  // current folder's layout is applied at once.
  TMailListLayout(QTreeView& view, TMailListModel& model, TMFolderTree& set);
  ~TMailListLayout() override;

  const TEMailListImageBuilder& Images() const { return images_; }

private:
  void ApplyRows(const TColLayout& layout, const TEffectiveDisplay& effective) override;
  bool MailSettings() const override { return true; }

  TMailListModel& mails_;
  TMailRowDelegate* delegate_ = nullptr;
  TEMailListImageBuilder images_;
};

}  // namespace velmor::ui::lists
