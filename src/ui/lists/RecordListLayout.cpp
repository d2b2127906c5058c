/*
 * Ties a tree view's header to the column layouts stored per folder, and to the folder's sort
 * order. The constructor sets up the header and connects to the model: just before a reset Store
 * writes what the user changed into the folder being left, and after it Load reads the new
 * folder's layout through LoadFolderLayout. Apply puts columns, palette, font and rows on the
 * view, and Current reads them back from the header for comparison with what was loaded. Sorting
 * goes through the set's sort order followed by a model Reload, and the header popup and layout
 * dialog are built on these same calls.
 */
#include "ui/lists/RecordListLayout.h"

#include "store/FolderTree.h"
#include "store/SortKeys.h"
#include "ui/lists/LayoutDialog.h"
#include "ui/lists/RecordListModel.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <exception>

namespace velmor::ui::lists {

namespace {

// Stored colours are 0x00BBGGRR.
QColor FromStored(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Calls closing on the watched object's Close event; returning false lets the close go on.
class TCloseWatch final : public QObject {
public:
  TCloseWatch(QObject* parent, std::function<void()> closing) : QObject(parent), closing_(std::move(closing)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) closing_();
    return false;
  }

private:
  std::function<void()> closing_;
};

}  // namespace

void ShowListFailure(QWidget& list, const std::exception& e) {
  QMessageBox box(QMessageBox::Critical, list.window()->windowTitle(), QString::fromStdString(e.what()),
                  QMessageBox::Ok, &list);
  // Plain text, so an exception message containing markup characters shows as written.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

TRecordListLayout::TRecordListLayout(QTreeView& view, TRecordListModel& model, TMFolderTree& set,
                                     const TColLayoutSet& columns, int recType, int stretch)
    : TRecordListLayout(view, model, set, columns, recType, stretch, TLoadLater{}) {
  // Loading after the delegating constructor finishes; derived lists use the TLoadLater form
  // because a virtual call made during this constructor reaches only the base ApplyRows.
  Load();
}

TRecordListLayout::TRecordListLayout(QTreeView& view, TRecordListModel& model, TMFolderTree& set,
                                     const TColLayoutSet& columns, int recType, int stretch, TLoadLater)
    : QObject(&view), view_(view), model_(model), set_(set), columns_(columns), recType_(recType), stretch_(stretch) {
  // By default the dialog runs modally, and only Accepted counts as OK.
  RunDialog = [](TLayoutDialog& dialog) { return dialog.exec() == QDialog::Accepted; };

  QHeaderView* header = view_.header();
  // The stretch_ column fills the pane instead of the last section.
  header->setStretchLastSection(false);
  // One column takes the width the other columns leave, so the list fills
  // its pane; the others keep the widths the user gives them.
  for (int c = 0; c < model_.columnCount(); ++c)
    header->setSectionResizeMode(c, c == stretch_ ? QHeaderView::Stretch : QHeaderView::Interactive);
  header->setMinimumSectionSize(24);
  header->setSectionsMovable(true);
  header->setFirstSectionMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  // Parented to the view, so the view deletes it.
  headerMenu_ = new QMenu(&view_);
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) { HeaderClicked(section); });
  connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& pos) {
    // Past the last section logicalIndexAt gives -1, and the popup then omits "Remove from view".
    PrepareHeaderMenu(header->logicalIndexAt(pos));
    headerMenu_->popup(header->mapToGlobal(pos));
  });

  // The layout of the folder being left is stored before the next one's is
  // shown.
  connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { Store(); });
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { Load(); });
  // A list scrolled down keeps its first shown row in place when records
  // above it come or go; at the top, new records show.
  connect(&model_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
    scrollKey_ = 0;
    // The row at the viewport's top left; at scroll value 0 the key stays 0, so layoutChanged
    // leaves the view where it is.
    if (view_.verticalScrollBar()->value() > 0) scrollKey_ = model_.KeyOf(view_.indexAt(QPoint(1, 1)));
  });
  connect(&model_, &QAbstractItemModel::layoutChanged, this, [this] {
    if (scrollKey_ == 0) return;
    const QModelIndex first = model_.IndexOfKey(scrollKey_);
    // A first row that vanished gives an invalid index and no scroll.
    if (first.isValid()) view_.scrollTo(first, QAbstractItemView::PositionAtTop);
  });
  // Only when the view sits inside another window; the watch is owned by this object.
  if (QWidget* window = view_.window(); window && window != &view_)
    window->installEventFilter(new TCloseWatch(this, [this] { Store(); }));
  view_.installEventFilter(this);
}

TRecordListLayout::~TRecordListLayout() = default;

bool TRecordListLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &view_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool toEnd = key->key() == Qt::Key_End && (key->modifiers() & Qt::ShiftModifier);
    // The fetch runs before the view handles the key, since the event is passed on, so the
    // selection reaches every row; the cursor is restored on failure too.
    if (toEnd || key->matches(QKeySequence::SelectAll)) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      try {
        model_.FetchAll();
        QApplication::restoreOverrideCursor();
      } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowListFailure(view_, e);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

TStoreDb& TRecordListLayout::Db() const {
  // Looked up on each call so a store closed and reopened meanwhile is reached through its current
  // connection.
  TMDataThread* thread = set_.DataThread();
  if (!thread) throw EStoreError("The list has no data thread", "Db");
  return thread->Db();
}

TColLayout TRecordListLayout::Current() const {
  TColLayout out;
  const QHeaderView* header = view_.header();
  const std::vector<TColPos>& before = loaded_.layout.columns;
  const int count = static_cast<int>(columns_.columns.size());
  // Walks visual positions left to right, so the order of out.columns is the order shown, capped
  // at the catalogue's size.
  for (int v = 0; v < header->count() && v < count; ++v) {
    const int def = header->logicalIndex(v);
    TColPos pos;
    pos.def = def;
    pos.visible = !header->isSectionHidden(def);
    auto was = std::find_if(before.begin(), before.end(), [def](const TColPos& p) { return p.def == def; });
    // The stretched column fills what the others leave: its own width is kept.
    const bool fromHeader = pos.visible && def != stretch_;
    pos.width = fromHeader ? std::min(header->sectionSize(def), kMaxColumnWidth)
                           : (was != before.end() ? was->width : columns_.columns[static_cast<size_t>(def)].width);
    pos.tag = was != before.end() ? was->tag : 0;
    out.columns.push_back(pos);
  }
  out.icons = icons_.icons;
  // Display settings are never taken from the view, so only columns and icons can make Store see a
  // change.
  out.display = loaded_.layout.display;
  return out;
}

void TRecordListLayout::Apply(const TColLayout& layout, const TEffectiveDisplay& effective) {
  QHeaderView* header = view_.header();
  const int count = static_cast<int>(columns_.columns.size());
  // Each valid definition is moved to visual position i in list order, so earlier positions are
  // settled before later ones.
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    const TColPos& p = layout.columns[i];
    if (p.def < 0 || p.def >= count) continue;
    const int from = header->visualIndex(p.def);
    if (from != static_cast<int>(i)) header->moveSection(from, static_cast<int>(i));
    header->setSectionHidden(p.def, !p.visible);
    // A width of 0 or less keeps the section's present width.
    if (p.width > 0) header->resizeSection(p.def, std::min(p.width, kMaxColumnWidth));
  }
  icons_.icons = layout.icons;

  // Colours: the rows' and the view's, with a text colour that reads on them.
  const QColor standard = FromStored(effective.standardColor), alternate = FromStored(effective.alternateColor);
  QPalette palette = view_.palette();
  palette.setColor(QPalette::Base, standard);
  palette.setColor(QPalette::AlternateBase, alternate);
  // Lightness above 128 (white is 255) gets black text, darker rows white.
  palette.setColor(QPalette::Text, standard.lightness() > 128 ? Qt::black : Qt::white);
  view_.setPalette(palette);
  ApplyFont(effective.font);
  // After the palette is set, so derived rows read the new Base and AlternateBase colours.
  ApplyRows(layout, effective);
  view_.viewport()->update();
}

void TRecordListLayout::ApplyRows(const TColLayout&, const TEffectiveDisplay& effective) {
  view_.setAlternatingRowColors(effective.useAlternate);
}

void TRecordListLayout::ApplyFont(const std::string& name) {
  QFont font = QApplication::font();
  // The built-in default names a font of another system: the program's own
  // font stands for it.
  const QString family = QString::fromStdString(name);
  // An empty name or the default's name, in any letter case, keeps the application font.
  if (!family.isEmpty() && family.compare(QString::fromStdString(TEffectiveDisplay{}.font), Qt::CaseInsensitive) != 0)
    font.setFamily(family);
  view_.setFont(font);
}

void TRecordListLayout::Load() {
  const int64_t folder = model_.Folder();
  try {
    loaded_ = LoadFolderLayout(Db(), folder, columns_);
  } catch (const std::exception&) {
    // An unreadable layout shows the defaults; the list itself stays usable.
    loaded_ = TFolderLayout{};
    loaded_.layout = TColLayout::Defaults(columns_);
  }
  loadedFolder_ = folder;
  Apply(loaded_.layout, loaded_.effective);
  ShowSortIndicator();
}

void TRecordListLayout::Store() {
  // Zero or negative: no folder was loaded, so there is nowhere to write.
  if (loadedFolder_ <= 0) return;
  const TColLayout now = Current();
  // An unchanged layout is not written, so a layout shown from an ancestor is not copied into the
  // folder.
  if (now == loaded_.layout) return;
  try {
    // loaded_ changes only after a successful write, so a failed one is tried again by the next
    // Store.
    if (StoreFolderLayout(Db(), loadedFolder_, now)) {
      loaded_.layout = now;
      loaded_.own = true;
    }
  } catch (const std::exception&) {
    // Storing a layout never stops a folder switch or the close.
  }
}

void TRecordListLayout::ShowSortIndicator() {
  QHeaderView* header = view_.header();
  // A failed read leaves column 0, the default order, which no definition matches: section -1
  // shows no indicator.
  int column = 0;
  bool descending = false;
  try {
    const auto order = set_.GetSortOrder();
    column = order.column;
    descending = order.descending;
  } catch (const std::exception&) {
  }
  int section = -1;
  const auto& defs = columns_.columns;
  for (size_t i = 0; i < defs.size(); ++i)
    if (column != 0 && defs[i].sortColumn == column) section = static_cast<int>(i);
  header->setSortIndicator(section, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TRecordListLayout::SortBy(int sortColumn) {
  const auto now = set_.GetSortOrder();
  int column = sortColumn;
  bool descending = false;
  // Worked cycle: with (3, ascending) current, SortBy(3) gives (3, descending), then (0,
  // ascending); another column or 0 gives ascending.
  if (sortColumn == now.column && sortColumn != 0) {
    if (!now.descending)
      descending = true;
    else
      column = 0;
  }
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    set_.SetSortOrder(column, descending);
    QApplication::restoreOverrideCursor();
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    ShowListFailure(view_, e);
  }
  // Reloaded even when setting the order failed, so rows and indicator show whatever order the set
  // holds.
  model_.Reload();
  ShowSortIndicator();
}

void TRecordListLayout::HeaderClicked(int section) {
  // The section is a model column, which is the catalogue index of its definition.
  if (section < 0 || section >= static_cast<int>(columns_.columns.size())) return;
  SortBy(columns_.columns[static_cast<size_t>(section)].sortColumn);
}

void TRecordListLayout::PrepareHeaderMenu(int section) {
  headerMenu_->clear();
  QHeaderView* header = view_.header();
  int shown = 0;
  for (int c = 0; c < header->count(); ++c) shown += header->isSectionHidden(c) ? 0 : 1;
  // Needs two shown columns, so removing one never leaves the header empty.
  if (section >= 0 && shown > 1) {
    headerMenu_->addAction(tr("&Remove from view"), this, [this, section] {
      view_.header()->setSectionHidden(section, true);
    });
  }
  QMenu* show = headerMenu_->addMenu(tr("Show column"));
  show->setObjectName(QStringLiteral("ShowColumnMenu"));
  for (int c = 0; c < header->count(); ++c) {
    if (!header->isSectionHidden(c)) continue;
    show->addAction(model_.headerData(c, Qt::Horizontal).toString(), this, [this, c] {
      view_.header()->setSectionHidden(c, false);
      // A section shown again at under 20 pixels gets the catalogue's width.
      if (view_.header()->sectionSize(c) < 20)
        view_.header()->resizeSection(c, columns_.columns[static_cast<size_t>(c)].width);
    });
  }
  show->setEnabled(!show->isEmpty());
  headerMenu_->addSeparator();
  QMenu* sort = headerMenu_->addMenu(tr("Sort by"));
  sort->setObjectName(QStringLiteral("SortByMenu"));
  FillSortMenu(*sort);
  headerMenu_->addAction(tr("&Layout.."), this, [this] { EditLayout(); });
}

void TRecordListLayout::FillSortMenu(QMenu& sort) {
  sort.clear();
  TMDataThread::TSortOrder now;
  try {
    now = set_.GetSortOrder();
  } catch (const std::exception&) {
  }
  // Sort orders are numbered from 1 until GetSortColumnName gives an empty name.
  for (int i = 1;; ++i) {
    const std::string name = GetSortColumnName(recType_, i);
    if (name.empty()) break;
    QAction* a = sort.addAction(tr(name.c_str()), this, [this, i] { SortBy(i); });
    a->setCheckable(true);
    if (now.column == i) {
      a->setChecked(true);
      a->setText(a->text() + (now.descending ? tr(" (descending)") : tr(" (ascending)")));
    }
  }
}

void TRecordListLayout::AddSortMenu(QMenu& menu) {
  QMenu* sort = menu.addMenu(tr("Sort by"));
  sort->setObjectName(QStringLiteral("SortByMenu"));
  // Filled each time it opens, so the mark follows the sort order of that moment.
  connect(sort, &QMenu::aboutToShow, this, [this, sort] { FillSortMenu(*sort); });
}

void TRecordListLayout::EditLayout() {
  // Stores first, so the dialog starts from what the folder now holds.
  Store();
  TLayoutDialog dialog(columns_, Current(), loaded_.effective, loaded_.inherited, MailSettings(), &view_);
  if (!RunDialog(dialog)) return;
  TColLayout chosen = dialog.Layout();
  const TEffectiveDisplay effective = dialog.Display();
  // The display settings to store are derived from what the dialog chose against the inherited
  // settings.
  chosen.display = StoreAgainst(effective, loaded_.inherited);
  try {
    StoreFolderLayout(Db(), loadedFolder_, chosen);
  } catch (const std::exception& e) {
    ShowListFailure(view_, e);
    return;
  }
  // Reloads so the view, own flag and resolved settings match what was stored.
  Load();
}

}  // namespace velmor::ui::lists
