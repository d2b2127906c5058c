/*
 * Keeps the mail model from reading further pages while the tree view lays out its items.
 */
#include "ui/lists/MailTreeView.h"

#include "ui/MailListModel.h"

namespace velmor::ui::lists {

void TMailTreeView::doItemsLayout() {
  auto* mails = qobject_cast<TMailListModel*>(model());
  if (mails) mails->HoldFetch(true);
  QTreeView::doItemsLayout();
  if (mails) mails->HoldFetch(false);
}

}  // namespace velmor::ui::lists
