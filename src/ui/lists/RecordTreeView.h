// The tree view of the record lists (mail, contacts, rules). Qt's tree view
// asks its model for more rows on every layout pass, and every page of rows
// read starts another pass, so a list read "a page at a time" would read the
// whole folder, page after page, in the turns of the event loop after it
// opened. Here a layout pass never reads rows: more are read when the last
// rows read come into view (scrolling, resizing), when a selection needs
// them, or when asked directly.
//
// Threads: GUI thread only.
#pragma once

#include <QTreeView>

namespace velmor::ui::lists {

class TRecordTreeView final : public QTreeView {
public:
  using QTreeView::QTreeView;
  void doItemsLayout() override;
};

}  // namespace velmor::ui::lists
