/*
 * Builds one support-record list and carries out its commands. The constructor creates the view in
 * the list pane, its column layout, the New and Delete actions shared by a menu and a tool bar,
 * and the signal connections. Show and Hide switch the current flag, which together with the
 * selection enables the actions. Record changes fill the store set's selection with keys, act on
 * it and clear it, each inside Run. Drags onto the folder tree and files dropped onto the list
 * arrive through eventFilter and run in a queued call.
 */
#include "ui/lists/SupportList.h"

#include "store/DataSet.h"
#include "store/FolderTree.h"
#include "store/StoreSchema.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/MenuLookup.h"
#include "ui/lists/RecordListLayout.h"
#include "ui/lists/RecordTreeView.h"
#include "ui/lists/SupportListModel.h"

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolBar>

#include <algorithm>

namespace velmor::ui::lists {

TSupportList::TSupportList(TMainWindow& window, QStackedWidget& stack, TSupportListModel* model, TMDataSet& records,
                           TListSetup setup)
    : QObject(&window), window_(window), model_(model), records_(records), setup_(std::move(setup)) {
  // Parented to this object, so the model is deleted with the list.
  model_->setParent(this);
  const QString name = QString::fromLatin1(setup_.name);
  view_ = new TRecordTreeView;
  view_->setObjectName(name + QStringLiteral("List"));
  view_->setModel(model_);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setAllColumnsShowFocus(true);
  view_->setDragEnabled(true);
  // Rows are dragged onto the folder tree; files may be dropped here (the
  // drops are taken by the event filter, the model takes none).
  view_->setDragDropMode(QAbstractItemView::DragDrop);
  view_->setDefaultDropAction(Qt::MoveAction);
  view_->viewport()->setAcceptDrops(true);
  view_->setTextElideMode(Qt::ElideRight);
  stack.addWidget(view_);
  // Any kind other than contacts is read as rules records.
  const int recType = setup_.kind == TFolderKind::Contacts ? rtContact : rtRule;
  layout_ = new TRecordListLayout(*view_, *model_, model_->Set(), model_->Columns(), recType, 0);

  // The actions are added to the window so the Insert and Delete shortcuts work while the menu and
  // tool bar are hidden; UpdateActions disables them whenever the list is not current.
  new_ = new QAction(ThemeIcon({"document-new", "list-add"}, QStyle::SP_FileIcon), setup_.newButton, &window_);
  new_->setObjectName(name + QStringLiteral("New"));
  new_->setShortcut(QKeySequence(Qt::Key_Insert));
  delete_ = new QAction(ThemeIcon({"edit-delete", "user-trash"}, QStyle::SP_TrashIcon), setup_.deleteButton, &window_);
  delete_->setObjectName(name + QStringLiteral("Delete"));
  delete_->setShortcut(QKeySequence::Delete);
  for (QAction* a : {new_, delete_}) window_.addAction(a);
  connect(new_, &QAction::triggered, this, [this] { New(); });
  connect(delete_, &QAction::triggered, this, [this] { DeleteSelected(); });

  menu_ = new QMenu(setup_.menu, &window_);
  menu_->setObjectName(name + QStringLiteral("Menu"));
  // The menu shows the longer captions of the same commands.
  menu_->addAction(setup_.newItem, new_, &QAction::trigger)->setIcon(new_->icon());
  menu_->addSeparator();
  QAction* deleteItem = menu_->addAction(setup_.deleteItem, delete_, &QAction::trigger);
  deleteItem->setIcon(delete_->icon());
  connect(delete_, &QAction::changed, deleteItem, [this, deleteItem] { deleteItem->setEnabled(delete_->isEnabled()); });
  // The New item, added first, is the menu's first action; both menu items mirror their actions'
  // enabled state.
  connect(new_, &QAction::changed, menu_, [this] { menu_->actions().first()->setEnabled(new_->isEnabled()); });
  menu_->addSeparator();
  layout_->AddSortMenu(*menu_);
  menu_->addAction(tr("&Layout.."), layout_, &TRecordListLayout::EditLayout);
  QMenuBar& bar = *window_.menuBar();
  bar.insertMenu(MenuNamed(window_, tr("Commun&icate")).menuAction(), menu_);

  toolBar_ = new QToolBar(setup_.toolBar, &window_);
  toolBar_->setObjectName(name + QStringLiteral("ToolBar"));
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->setIconSize(QSize(22, 22));
  toolBar_->addAction(new_);
  toolBar_->addAction(delete_);
  window_.addToolBar(toolBar_);

  connect(view_, &QAbstractItemView::activated, this, [this](const QModelIndex& i) {
    if (const int64_t key = model_->KeyOf(i)) Open(key);
  });
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    UpdateActions();
    emit selectionChanged();
  });
  // A reset or layout change can alter the rows and their order, so listeners read Selected again.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { emit selectionChanged(); });
  connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { emit selectionChanged(); });
  window_.FolderView().viewport()->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  // Starts not current: the menu and tool bar are hidden and the actions disabled until Show.
  Hide();
}

TSupportList::~TSupportList() = default;

int64_t TSupportList::Folder() const { return model_->Folder(); }

void TSupportList::Run(const std::function<void()>& command) {
  // A std::exception from a command is shown on the view instead of escaping into a Qt slot.
  try {
    command();
  } catch (const std::exception& e) {
    ShowListFailure(*view_, e);
  }
}

void TSupportList::Show(int64_t folder) {
  // Set before SetFolder, so the menu and actions come up even when it throws.
  current_ = true;
  Run([&] { model_->SetFolder(folder); });
  menu_->menuAction()->setVisible(true);
  toolBar_->show();
  // The first record is selected and the list has the focus.
  const QModelIndex first = model_->index(0, 0);
  // Only when nothing is selected; in an empty folder index(0, 0) is invalid and nothing is
  // selected.
  if (first.isValid() && !view_->selectionModel()->hasSelection())
    view_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  UpdateActions();
}

void TSupportList::Hide() {
  current_ = false;
  menu_->menuAction()->setVisible(false);
  toolBar_->hide();
  UpdateActions();
}

void TSupportList::UpdateActions() {
  new_->setEnabled(current_);
  delete_->setEnabled(current_ && view_->selectionModel()->hasSelection());
}

std::vector<int64_t> TSupportList::Selected() const {
  QModelIndexList rows = view_->selectionModel()->selectedRows();
  // selectedRows comes in selection order; sorting by row gives the list's order, e.g. rows 5, 2,
  // 9 selected in that order yield the keys of rows 2, 5, 9.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  return TRecordListModel::KeysOf(rows);
}

void TSupportList::Select(const std::vector<int64_t>& keys) {
  model_->Select(*view_->selectionModel(), keys);
}

int64_t TSupportList::Total() const {
  int64_t total = 0;
  // Zero while released or inactive; otherwise TotalCount, however few pages the model has read.
  if (!model_->Released() && model_->Set().GetActive()) total = model_->Set().TotalCount();
  return total;
}

void TSupportList::Reload() {
  Run([&] {
    // Every list of the kind follows (the editors write past the record
    // sets); this one at once.
    records_.FlushAndReload();
    model_->Reload();
  });
}

void TSupportList::New() {
  if (!current_ || !Edit) return;
  std::optional<int64_t> key;
  // Key 0 means a new record in the shown folder; key stays empty when nothing was saved.
  Run([&] { key = Edit(0, Folder()); });
  // The list is read again even after a cancel or failure, and the saved key is selected only
  // afterwards, once its record is among the folder's keys.
  Reload();
  if (key) Select({*key});
}

void TSupportList::Open(int64_t key) {
  if (!Edit || key <= 0) return;
  Run([&] { Edit(key, Folder()); });
  Reload();
}

bool TSupportList::Delete(const std::vector<int64_t>& keys) {
  if (keys.empty()) return false;
  if (!window_.Confirm(RemoveQuestion(static_cast<int>(keys.size()), setup_.one, setup_.many))) return false;
  Run([&] {
    // The keys become the record set's selection, which DeleteSelected acts on.
    records_.ClearSelection();
    for (int64_t key : keys) records_.AddSelected(key);
    records_.DeleteSelected();
  });
  // Cleared again outside Run, so a command that threw leaves no keys selected in the set for
  // later commands.
  records_.ClearSelection();
  return true;
}

void TSupportList::Move(const std::vector<int64_t>& keys, int64_t folder) {
  if (keys.empty() || folder == Folder()) return;
  Run([&] {
    records_.ClearSelection();
    for (int64_t key : keys) records_.AddSelected(key);
    records_.MoveSelectedToFolder(folder);
  });
  records_.ClearSelection();
}

bool TSupportList::TakesDrop(int64_t folder) const {
  const TFolderKind kind = window_.FolderModel().KindOf(window_.FolderModel().IndexOfKey(folder));
  if (!window_.FolderModel().IndexOfKey(folder).isValid()) return false;
  // For the same kind, any other folder takes the drop, e.g. dropping contacts onto the folder
  // they are shown from is refused.
  if (kind == setup_.kind) return folder != Folder();
  if (kind == TFolderKind::Bin) return true;
  // Mail folders take the drop only when MailTo is set; any other kind refuses.
  return kind == TFolderKind::Mail && MailTo != nullptr;
}

void TSupportList::Dropped(const std::vector<int64_t>& keys, int64_t folder) {
  if (keys.empty() || !TakesDrop(folder)) return;
  // Remembered so the folder tree's selection returns to the list's folder after a move or delete.
  const int64_t shown = window_.CurrentFolder();
  const TFolderKind kind = window_.FolderModel().KindOf(window_.FolderModel().IndexOfKey(folder));
  if (kind == setup_.kind) {
    Move(keys, folder);
  } else if (kind == TFolderKind::Bin) {
    Delete(keys);
  } else {
    // The new mail opens in the mail folder, which is selected.
    window_.SelectFolder(folder);
    MailTo(keys, folder);
    return;
  }
  window_.SelectFolder(shown);
}

bool TSupportList::FolderDragEvent(QEvent* event) {
  // The cast holds for DragEnter, DragMove and Drop, the only types eventFilter passes, since
  // QDragEnterEvent and QDragMoveEvent derive from QDropEvent.
  auto* drag = static_cast<QDropEvent*>(event);
  const QString mime = QString::fromLatin1(model_->KeysMime());
  // Drags that carry none of this list's keys are left to the folder tree.
  if (!drag->mimeData() || !drag->mimeData()->hasFormat(mime)) return false;
  QTreeView& folders = window_.FolderView();
  const int64_t folder = window_.FolderModel().KeyOf(folders.indexAt(drag->position().toPoint()));
  // DragEnter is always accepted, or no DragMove events would follow; the target folder is judged
  // on DragMove and Drop.
  const bool takes = event->type() == QEvent::DragEnter || TakesDrop(folder);
  if (!takes) {
    drag->ignore();
    // The refused drag is consumed here, so the folder tree does not handle it itself.
    return true;
  }
  drag->setDropAction(Qt::MoveAction);
  drag->accept();
  if (event->type() == QEvent::Drop) {
    const QList<qint64> keys = TRecordListModel::DecodeKeys(drag->mimeData(), model_->KeysMime());
    // The drag's own event loop ends first; the command may ask a question.
    QMetaObject::invokeMethod(this, [this, keys = std::vector<int64_t>(keys.begin(), keys.end()), folder] {
      Dropped(keys, folder);
    }, Qt::QueuedConnection);
  }
  return true;
}

bool TSupportList::ListDropEvent(QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  if (!DropFiles || !current_ || !drop->mimeData() || !drop->mimeData()->hasUrls()) return false;
  const QStringList files = TFolderTreeModel::LocalFiles(drop->mimeData());
  if (files.isEmpty()) return false;
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (event->type() == QEvent::Drop) {
    // Taken at drop time, so the files go to the folder shown when they were dropped.
    const int64_t folder = Folder();
    QMetaObject::invokeMethod(this, [this, files, folder] {
      // The wait cursor covers the import; Run catches std::exception, so restoreOverrideCursor is
      // reached after such a failure too.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      Run([&] { DropFiles(files, folder); });
      QApplication::restoreOverrideCursor();
    }, Qt::QueuedConnection);
  }
  return true;
}

bool TSupportList::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Other events, DragLeave included, pass through unfiltered.
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  if (watched == window_.FolderView().viewport()) return FolderDragEvent(event);
  if (watched == view_->viewport()) return ListDropEvent(event);
  return false;
}

}  // namespace velmor::ui::lists
