#include "ui/lists/MailListLayout.h"

#include "store/StoreSchema.h"
#include "ui/MailListModel.h"
#include "ui/MailRowDelegate.h"

#include <QTreeView>

namespace velmor::ui::lists {

TMailListLayout::TMailListLayout(QTreeView& view, TMailListModel& model, TMFolderTree& set)
    : TRecordListLayout(view, model, set, MailLayoutSet(), rtMail, TMailListModel::SubjectColumn, TLoadLater{}),
      mails_(model) {
  delegate_ = qobject_cast<TMailRowDelegate*>(view_.itemDelegate());
  if (delegate_) delegate_->SetImages(&images_);
  Load();
}

TMailListLayout::~TMailListLayout() = default;

void TMailListLayout::ApplyRows(const TColLayout& layout, const TEffectiveDisplay& effective) {
  for (const TColPos& p : layout.columns)
    if (p.def == TMailListModel::DateColumn) mails_.SetDateFormat(p.tag);
  std::vector<std::pair<int, bool>> icons;
  for (const TIconPos& p : layout.icons) icons.emplace_back(p.def, p.visible);
  images_.Build(icons);
  // The delegate paints the rows' colours (whole threads share one band).
  view_.setAlternatingRowColors(false);
  const QPalette& palette = view_.palette();
  if (delegate_)
    delegate_->SetLook({palette.color(QPalette::Base), palette.color(QPalette::AlternateBase), effective.useAlternate});
  mails_.SetBoldUnread(effective.boldUnread);
  // Rows with preview lines are taller than the others: the view then asks
  // each shown row for its height (only those it lays out).
  view_.setUniformRowHeights(!effective.previewUnread);
  mails_.SetPreviewUnread(effective.previewUnread);
  // Row heights follow the images.
  view_.setIconSize(images_.Empty() ? QSize() : images_.Image(0).size());
}

}  // namespace velmor::ui::lists
