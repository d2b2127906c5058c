/*
 * Builds and drives the Recently Received drop-down. The constructor puts a TRecentlyReceivedModel
 * into a tree view and adds the keep-all toggle; Open reloads the model, sizes and places the
 * popup and shows it; hideEvent writes back the toggle, removes the marked entries and stores the
 * column layout. The layout round trip runs through loadedLayout_: LoadLayout applies the stored
 * bytes to the header, and StoreLayout rebuilds a layout from the header, keeping tags and hidden
 * widths from the loaded one, and writes only when it differs. Until KeepLayoutIn is called db_
 * stays null and both layout methods return at once.
 */
#include "ui/folders/RecentlyReceivedPopup.h"

#include "store/RecentlyReceived.h"
#include "ui/Icons.h"
#include "ui/folders/RecentlyReceivedModel.h"
#include "ui/lists/ColLayout.h"
#include "ui/lists/LayoutStore.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor::ui::folders {

// The label names the current state of the toggle: down means every entry is kept.
QString TRecentlyReceivedPopup::KeepAllText(bool down) {
  return down ? tr("Remember all items after closing Velmor; click here to change")
              : tr("Clean up after closing Velmor; click here to change");
}

TRecentlyReceivedPopup::TRecentlyReceivedPopup(TRecentlyReceived& list, TMMemTree& view, TRRSettings& settings,
                                               std::function<void()> saved, QWidget* parent)
    : QFrame(parent, Qt::Popup), list_(list), settings_(settings), saved_(std::move(saved)) {
  setObjectName(QStringLiteral("RecentlyReceivedPopup"));
  setFrameShape(QFrame::StyledPanel);
  // A click outside (also on the toolbar button) only closes the popup.
  setAttribute(Qt::WA_NoMouseReplay);
  model_ = new TRecentlyReceivedModel(view, this);
  view_ = new QTreeView;
  view_->setModel(model_);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setAlternatingRowColors(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setTextElideMode(Qt::ElideRight);
  QHeaderView* header = view_->header();
  header->setStretchLastSection(false);
  // Sender, Receiver, CC and BCC start hidden until a stored layout says otherwise.
  for (int c = 0; c < TRecentlyReceivedModel::ColumnCount; ++c)
    view_->setColumnHidden(c, !TRecentlyReceivedModel::VisibleByDefault(c));
  header->setSectionResizeMode(TRecentlyReceivedModel::LockedColumn, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(TRecentlyReceivedModel::RemoveColumn, QHeaderView::ResizeToContents);
  // The subject takes the width the other columns leave; they keep their
  // layout's widths. Columns may be moved.
  for (int c = TRecentlyReceivedModel::SubjectColumn; c <= TRecentlyReceivedModel::DateColumn; ++c)
    header->setSectionResizeMode(c, c == TRecentlyReceivedModel::SubjectColumn ? QHeaderView::Stretch
                                                                                : QHeaderView::Interactive);
  header->setSectionsMovable(true);


  keepAll_ = new QToolButton;
  keepAll_->setCheckable(true);
  keepAll_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  keepAll_->setIcon(ThemeIcon({"document-save", "emblem-important"}, QStyle::SP_DialogSaveButton));
  keepAll_->setAutoRaise(true);
  // Keeps the label in step while the popup is open; Open also sets the text, because setChecked
  // to the state the button already has emits no toggled.
  connect(keepAll_, &QToolButton::toggled, this, [this](bool down) { keepAll_->setText(KeepAllText(down)); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(view_);
  layout->addWidget(keepAll_, 0, Qt::AlignLeft);

  // A click anywhere in a marker column's cell toggles it.
  connect(view_, &QTreeView::clicked, this, [this](const QModelIndex& index) { model_->ToggleMarker(index); });
  connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    // Double clicks on marker cells choose nothing; the click of the pair already toggled the
    // marker.
    if (index.column() == TRecentlyReceivedModel::LockedColumn || index.column() == TRecentlyReceivedModel::RemoveColumn)
      return;
    const qint64 folder = index.data(TRecentlyReceivedModel::FolderRole).toLongLong();
    const qint64 key = index.data(TRecentlyReceivedModel::KeyRole).toLongLong();
    // Hiding comes first, so the closing work in hideEvent (removing marked entries, storing the
    // layout) is done before mailChosen's receivers open the mail.
    hide();
    emit mailChosen(folder, key);
  });
}

void TRecentlyReceivedPopup::KeepLayoutIn(TStoreDb& db) {
  db_ = &db;
  LoadLayout();
}

void TRecentlyReceivedPopup::LoadLayout() {
  // Without a database there is no layout to read; the default columns stay.
  if (!db_) return;
  try {
    loadedLayout_ = lists::ReadRRLayoutBytes(*db_);
  } catch (const std::exception&) {
    loadedLayout_.clear();  // an unreadable layout shows the defaults
  }
  // The model's columns are the set's definitions in their order.
  const lists::TColLayout layout = lists::TColLayout::Read(lists::RRLayoutSet(), loadedLayout_);
  QHeaderView* header = view_->header();
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    const lists::TColPos& p = layout.columns[i];
    // Definitions outside the model's columns are skipped.
    if (p.def < 0 || p.def >= TRecentlyReceivedModel::ColumnCount) continue;
    const int from = header->visualIndex(p.def);
    // Positions are applied in layout order, so each move settles visual index i while earlier
    // ones stay put; e.g. a layout that starts with Date moves the Date section from visual 8 to
    // 0.
    if (from != static_cast<int>(i)) header->moveSection(from, static_cast<int>(i));
    header->setSectionHidden(p.def, !p.visible);
    // Only Interactive sections take a stored width, capped at kMaxColumnWidth; the marker and
    // subject columns size themselves.
    if (header->sectionResizeMode(p.def) == QHeaderView::Interactive && p.width > 0)
      header->resizeSection(p.def, std::min(p.width, lists::kMaxColumnWidth));
    // The layout's tag for the date column picks the date format the model uses.
    if (p.def == TRecentlyReceivedModel::DateColumn) model_->SetDateFormat(p.tag);
  }
}

void TRecentlyReceivedPopup::StoreLayout() {
  if (!db_) return;
  const lists::TColLayoutSet& set = lists::RRLayoutSet();
  lists::TColLayout before = lists::TColLayout::Read(set, loadedLayout_);
  lists::TColLayout now;
  const QHeaderView* header = view_->header();
  // Walks the visual positions, so the stored order is the header's current order; logicalIndex
  // gives the model column found at each position.
  for (int v = 0; v < header->count() && v < static_cast<int>(set.columns.size()); ++v) {
    const int def = header->logicalIndex(v);
    lists::TColPos p;
    p.def = def;
    p.visible = !header->isSectionHidden(def);
    const auto was = std::find_if(before.columns.begin(), before.columns.end(),
                                  [def](const lists::TColPos& c) { return c.def == def; });
    // A width is taken from the header only for a shown, Interactive column; a hidden or
    // self-sizing column keeps its earlier stored width, or the set's default width when it had
    // none.
    const bool fromHeader = p.visible && header->sectionResizeMode(def) == QHeaderView::Interactive;
    p.width = fromHeader ? std::min(header->sectionSize(def), lists::kMaxColumnWidth)
                         : (was != before.columns.end() ? was->width : set.columns[static_cast<size_t>(def)].width);
    // The header cannot change a tag, so the loaded one is carried over (0 for a column the loaded
    // layout did not hold).
    p.tag = was != before.columns.end() ? was->tag : 0;
    now.columns.push_back(p);
  }
  now.display = before.display;
  const std::string bytes = now.Write();
  // Nothing is written when the bytes equal what was loaded, or when nothing was stored and the
  // header still shows the defaults, so an untouched layout creates no stored layout.
  if (bytes == loadedLayout_ || (loadedLayout_.empty() && now == lists::TColLayout::Defaults(set))) return;
  try {
    // loadedLayout_ follows only a successful write, so the next comparison is against what is
    // stored.
    if (lists::WriteRRLayoutBytes(*db_, bytes)) loadedLayout_ = bytes;
  } catch (const std::exception&) {
    // Storing a layout never stops the drop-down from closing.
  }
}

void TRecentlyReceivedPopup::Open(QWidget& button, int listWidth) {
  // A button pushed into the toolbar's overflow menu is not shown: the
  // popup then hangs under the toolbar's right end.
  QWidget& anchor = button.isVisible() || !button.parentWidget() ? button : *button.parentWidget();
  model_->Reload();
  keepAll_->setChecked(settings_.RememberAll);
  keepAll_->setText(KeepAllText(settings_.RememberAll));
  // A RowCount of zero or less means 10 rows.
  const int rows = settings_.RowCount > 0 ? settings_.RowCount : 10;
  // The first row's size hint is not used alone, since with no rows it may not be usable; the font
  // height plus 4 is the floor.
  const int rowHeight = std::max(view_->sizeHintForRow(0), view_->fontMetrics().height() + 4);
  const int width = std::max(200, listWidth - 120);
  // E.g. listWidth 600 gives width 480 and listWidth 250 gives the minimum 200; rows of 20 pixels
  // and 10 rows give 200 + 45 plus the toggle button's height.
  const int height = rowHeight * rows + 45 + keepAll_->sizeHint().height();
  resize(width, height);
  QPoint topRight = anchor.mapToGlobal(QPoint(anchor.width(), anchor.height()));
  // The popup's right edge lines up with the anchor's right edge, its top with the anchor's
  // bottom.
  QPoint pos(topRight.x() - width, topRight.y());
  if (const QScreen* screen = anchor.screen()) {
    const QRect area = screen->availableGeometry();
    // Keeps the popup's left edge on the screen; when the popup is wider than the screen the max
    // keeps the upper bound at least the lower one, as std::clamp requires.
    pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - width)));
  }
  move(pos);
  show();
  view_->setFocus();
  // The first row's subject cell becomes current so the keyboard can move through the list at
  // once.
  if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, TRecentlyReceivedModel::SubjectColumn));
}

void TRecentlyReceivedPopup::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  // The setting is written, and saved called, only when the toggle differs from the stored value.
  if (settings_.RememberAll != keepAll_->isChecked()) {
    settings_.RememberAll = keepAll_->isChecked();
    if (saved_) saved_();
  }
  // Marked entries are removed on every close, whether by Escape, a click elsewhere or a chosen
  // mail.
  list_.RemoveMarked();
  StoreLayout();
  emit closed();
}

}  // namespace velmor::ui::folders
