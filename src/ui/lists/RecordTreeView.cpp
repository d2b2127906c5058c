/*
 * Holds the model's page fetching during each layout pass of Qt's tree view, so a layout pass
 * never reads rows.
 */
#include "ui/lists/RecordTreeView.h"

#include "ui/lists/RecordListModel.h"

namespace velmor::ui::lists {

void TRecordTreeView::doItemsLayout() {
  auto* records = qobject_cast<TRecordListModel*>(model());
  if (records) records->HoldFetch(true);
  QTreeView::doItemsLayout();
  if (records) records->HoldFetch(false);
}

}  // namespace velmor::ui::lists
