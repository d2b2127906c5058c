/*
 * Wires the folder tree, the folder bar, the "Fo&lder" menu, the Recently Received actions and
 * popup, and file drops on the main window to store commands. Commands run through Run, which
 * turns exceptions into ShowError. After a change, ReloadTree rebuilds the model, applies the
 * stored expansion again and selects a folder. Expansion goes both ways: tree signals write it to
 * the store unless restoring_ is set while RestoreExpansion applies it. When the store closes, the
 * popup is deleted and made again on first use, and on reopen the Recently Received callback is
 * attached again. An event filter on the window handles the first show, close requests and file
 * drops.
 */
#include "ui/folders/FolderUi.h"

#include "message/DroppedFiles.h"
#include "message/FolderCommands.h"
#include "store/DBI.h"
#include "ui/FolderTreeModel.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/StoreSignals.h"
#include "ui/editor/EditController.h"
#include "ui/folders/FolderBar.h"
#include "ui/folders/FolderBarDialog.h"
#include "ui/folders/PlainTextError.h"
#include "ui/folders/RecentlyReceivedPopup.h"
#include "ui/properties/FolderPropsDialog.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <exception>
#include <limits>

namespace velmor::ui::folders {

namespace {

// The hourglass while a command runs.
class TWaitCursor {
public:
  // Callers put the guard in its own scope so the hourglass covers only the command.
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

// The window is the parent, so this object lives as long as the window. Actions are built first
// because the menus below add them.
TFolderUi::TFolderUi(TMainWindow& window, TStoreSignals& store) : QObject(&window), window_(window), store_(store) {
  ownSettings_.RowCount = 10;
  // ShowError is replaceable; by default it shows a plain message box titled with the window's
  // title.
  ShowError = [this](const QString& text) { ShowPlainError(&window_, window_.windowTitle(), text); };
  BuildActions();

  TFolderTreeModel& model = window_.FolderModel();
  QTreeView& tree = window_.FolderView();

  // The folder bar, on its own row above the lists.
  bar_ = new TFolderBar(store_.Dbi().DTMain, model);
  barHolder_ = new QToolBar(tr("Folderbar"));
  barHolder_->setObjectName(QStringLiteral("FolderBarHolder"));
  barHolder_->setMovable(false);
  barHolder_->addWidget(bar_);
  bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The break puts the bar holder on a row of its own.
  window_.addToolBarBreak();
  window_.addToolBar(barHolder_);

  // Menus: "Fo&lder", the tree's popup, and the Recently Received entries
  // in the mail menu and on the mail toolbar.
  menu_ = window_.menuBar()->addMenu(tr("Fo&lder"));
  for (QAction* a : {emptyBin_, editName_, insert_, delete_}) menu_->addAction(a);
  menu_->addAction(properties_);
  menu_->addSeparator();
  menu_->addAction(barLayout_);
  // The "E&Mail" menu is found by its translated title; if no menu matches, the two entries appear
  // in no menu.
  for (QMenu* m : window_.menuBar()->findChildren<QMenu*>())
    if (m->title() == QObject::tr("E&Mail")) {
      m->addSeparator();
      m->addAction(addToRR_);
      m->addAction(showRR_);
    }
  rrButton_ = new QToolButton;
  rrButton_->setObjectName(QStringLiteral("RecentlyReceivedButton"));
  rrButton_->setDefaultAction(showRR_);
  rrButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The button is placed only if a toolbar named "MailToolBar" exists.
  if (auto* bar = window_.findChild<QToolBar*>(QStringLiteral("MailToolBar"))) {
    rrButton_->setIconSize(bar->iconSize());
    bar->addSeparator();
    bar->addWidget(rrButton_);
  }

  // The tree: folders are dragged, names edited in place, the popup menu.
  tree.setDragEnabled(true);
  tree.setDragDropMode(QAbstractItemView::DragDrop);
  tree.setDefaultDropAction(Qt::MoveAction);
  tree.setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  tree.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&tree, &QTreeView::customContextMenuRequested, this, [this, &tree](const QPoint& pos) {
    const QModelIndex at = tree.indexAt(pos);
    // A right click on a row makes that row current, so the menu's actions, which use Current, act
    // on it; on empty space they act on the previous current folder.
    if (at.isValid()) tree.setCurrentIndex(at.siblingAtColumn(TFolderTreeModel::NameColumn));
    menu_->popup(tree.viewport()->mapToGlobal(pos));
  });
  connect(tree.selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    UpdateActions();
    bar_->SetCurrentFolder(Current());
  });
  // Expanding or collapsing a folder stores it with the folder.
  auto storeExpansion = [this](const QModelIndex& index, bool expanded) {
    // While restoring_ is set, stored states are being applied and must not be written back.
    if (restoring_) return;
    const int64_t key = window_.FolderModel().KeyOf(index);
    Run([&] { SetFolderExpanded(store_.Dbi().DTMain.Db(), key, expanded); });
  };
  // storeExpansion is captured by value, since the local lambda is gone once the constructor
  // returns.
  connect(&tree, &QTreeView::expanded, this, [storeExpansion](const QModelIndex& i) { storeExpansion(i, true); });
  connect(&tree, &QTreeView::collapsed, this, [storeExpansion](const QModelIndex& i) { storeExpansion(i, false); });
  RestoreExpansion();
  connect(&model, &TFolderTreeModel::folderDropped, this,
          [this](qint64 folder, qint64 parent, int position) { MoveFolder(folder, parent, position); });
  connect(&model, &TFolderTreeModel::filesDropped, this,
          [this](const QStringList& paths, qint64 folder) { ImportFiles(paths, folder); });
  connect(&model, &TFolderTreeModel::commandFailed, this, [this](const QString& text) { ShowError(text); });
  // Tabs show the names of the rebuilt tree, and a renamed folder's new name.
  connect(&model, &QAbstractItemModel::modelReset, bar_, [this] { bar_->Reload(); });
  connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    // Only a change to a single name cell, as after an in-place rename, reloads the bar.
    if (from == to && from.column() == TFolderTreeModel::NameColumn) bar_->Reload();
  });

  connect(bar_, &TFolderBar::folderChosen, this, [this](qint64 folder) { window_.SelectFolder(folder); });
  connect(bar_, &TFolderBar::propertiesRequested, this, [this](qint64 folder) { ShowFolderProperties(folder); });
  connect(bar_, &TFolderBar::folderBarLayoutRequested, this, [this] { EditFolderBar(); });
  connect(bar_, &TFolderBar::commandFailed, this, [this](const QString& text) { ShowError(text); });

  // Message files dropped anywhere on the window; the close and first show.
  window_.setAcceptDrops(true);
  window_.installEventFilter(this);

  FollowRecentlyReceived();
  // The store closes for exclusive work and opens again: the drop-down lets
  // go of the list (the data module makes it anew), the tree is read again
  // with the folder shown before selected.
  connect(&store_, &TStoreSignals::storeClosing, this, [this] {
    // popup_ is the only holder of the popup, which holds the old list.
    delete popup_;  // made again, on the new list, when next shown
    popup_ = nullptr;
    showRR_->setEnabled(false);
  });
  connect(&store_, &TStoreSignals::storeReopened, this, [this] {
    // If the store did not open again, the button stays disabled and the tree is not read.
    if (!store_.Dbi().IsOpen()) return;
    FollowRecentlyReceived();
    ReloadTree(window_.CurrentFolder());
  });
  bar_->SetCurrentFolder(Current());
  UpdateActions();
}

// The callback is set on the list object of the moment, so it is set again after each reopen, when
// the data module makes a new list.
void TFolderUi::FollowRecentlyReceived() {
  TRecentlyReceived& rr = store_.Dbi().RecentlyReceived();
  rr.OnButtonChanged = [this](bool enabled) { showRR_->setEnabled(enabled); };
  showRR_->setEnabled(rr.ButtonEnabled());
}

TFolderUi::~TFolderUi() {
  // The callback captures this, so it is cleared before this object goes, but only while the store
  // is open.
  if (store_.Dbi().IsOpen()) store_.Dbi().RecentlyReceived().OnButtonChanged = nullptr;
}

// settings must outlive this object. ShowRecentlyReceived reads *rrSettings_, so this must be
// called before the popup is first shown.
void TFolderUi::UseRRSettings(TRRSettings& settings, std::function<void()> saved) {
  rrSettings_ = &settings;
  rrSaved_ = std::move(saved);
  delete popup_;  // made again with these settings
  popup_ = nullptr;
}

void TFolderUi::BuildActions() {
  // Each action is added to the window as well, so its shortcut works even when no menu holds it.
  auto make = [this](const char* name, const QString& text, QIcon icon, auto slot) {
    auto* a = new QAction(icon, text, &window_);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    window_.addAction(a);
    return a;
  };
  emptyBin_ = make("EmptyBin", tr("E&mpty bin"), ThemeIcon({"trash-empty", "edit-delete"}, QStyle::SP_TrashIcon),
                   [this] { EmptyCurrentBin(); });
  editName_ = make("EditFolderName", tr("&Edit folder name"), ThemeIcon({"edit-rename", "document-edit"}, QStyle::SP_FileIcon),
                   [this] { EditCurrentName(); });
  insert_ = make("InsertFolder", tr("&Insert new folder"), ThemeIcon({"folder-new"}, QStyle::SP_FileDialogNewFolder),
                 [this] { InsertFolder(); });
  delete_ = make("DeleteFolder", tr("&Delete folder"), ThemeIcon({"edit-delete"}, QStyle::SP_TrashIcon),
                 [this] { DeleteCurrentFolder(); });
  barLayout_ = make("FolderbarLayout", tr("&Folderbar layout.."), ThemeIcon({"configure", "preferences-other"}, QStyle::SP_FileDialogListView),
                    [this] { EditFolderBar(); });
  addToRR_ = make("AddToRecentlyReceived", tr("Add to Recently Receive&d"),
                  ThemeIcon({"mail-mark-important", "emblem-important"}, QStyle::SP_ArrowDown),
                  [this] { AddSelectionToRecentlyReceived(); });
  showRR_ = make("ShowRecentlyReceived", tr("Recently Received"),
                 ThemeIcon({"mail-unread-new", "mail-message-new", "mail-unread"}, QStyle::SP_FileDialogContentsView),
                 [this] { ShowRecentlyReceived(); });
  properties_ = make("FolderProperties", tr("&Properties.."),
                     ThemeIcon({"document-properties", "configure"}, QStyle::SP_FileDialogInfoView),
                     [this] { ShowFolderProperties(); });
  showRR_->setIconText(tr("Recently Received"));
  showRR_->setToolTip(tr("Show Recently Received"));
}

QAction& TFolderUi::Action(const char* name) const { return window_.Action(name); }

int64_t TFolderUi::Current() const {
  return window_.FolderModel().KeyOf(window_.FolderView().currentIndex());
}

// Empty bin and delete are hidden when they do not apply, while edit and insert are only disabled:
// delete is hidden for system folders, and insert needs a mail folder.
void TFolderUi::UpdateActions() {
  const QModelIndex current = window_.FolderView().currentIndex();
  const TFolderTreeModel& model = window_.FolderModel();
  const TFolderKind kind = model.KindOf(current);
  emptyBin_->setVisible(current.isValid() && kind == TFolderKind::Bin);
  editName_->setEnabled(current.isValid());
  insert_->setEnabled(current.isValid() && kind == TFolderKind::Mail);
  delete_->setVisible(current.isValid() && !model.IsSystem(current));
}

void TFolderUi::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }
}

// select 0 keeps the current folder. The key is taken before model.Reload because the reset makes
// old indexes invalid; a folder no longer in the tree falls back to folder 1.
void TFolderUi::ReloadTree(int64_t select) {
  TFolderTreeModel& model = window_.FolderModel();
  QTreeView& tree = window_.FolderView();
  const int64_t keep = select ? select : Current();
  model.Reload();
  RestoreExpansion();
  // The selected folder is shown: its ancestors are expanded (and stored so).
  for (QModelIndex up = model.IndexOfKey(keep).parent(); up.isValid(); up = up.parent()) tree.expand(up);
  window_.SelectFolder(model.IndexOfKey(keep).isValid() ? keep : 1);
  UpdateActions();
}

void TFolderUi::ShowFolderProperties(int64_t folder) {
  if (!folder) folder = Current();
  if (!folder) return;
  // The tree is read again only when the dialog reports true.
  if (TFrmFolderProps::ShowFolderProperties(store_, folder, &window_)) ReloadTree();
}

void TFolderUi::RestoreExpansion() {
  TFolderTreeModel& model = window_.FolderModel();
  QTreeView& tree = window_.FolderView();
  // Set around the loop because setExpanded emits expanded and collapsed, which would otherwise
  // store each state again.
  restoring_ = true;
  for (int64_t key : model.Keys()) {
    const QModelIndex i = model.IndexOfKey(key);
    // In, the top of the user's mail folders, always opens expanded.
    tree.setExpanded(i, key == kInFolderKey || i.data(TFolderTreeModel::ExpandedRole).toBool());
  }
  restoring_ = false;
}

void TFolderUi::EmptyCurrentBin() {
  const int64_t bin = Current();
  // The kind is checked again because the action can be triggered through its shortcut while
  // hidden.
  if (window_.FolderModel().KindOf(window_.FolderView().currentIndex()) != TFolderKind::Bin) return;
  const QString all = tr("all EMail in this folder");
  if (!window_.Confirm(RemoveQuestion(2, all, all))) return;
  TWaitCursor wait;
  Run([&] { EmptyBin(store_.Dbi().TblEMail, bin); });
}

void TFolderUi::EditCurrentName() {
  QTreeView& tree = window_.FolderView();
  const QModelIndex current = tree.currentIndex().siblingAtColumn(TFolderTreeModel::NameColumn);
  if (current.isValid()) tree.edit(current);
}

void TFolderUi::InsertFolder() {
  const int64_t parent = Current();
  if (window_.FolderModel().KindOf(window_.FolderView().currentIndex()) != TFolderKind::Mail || !parent) return;
  int64_t key = 0;
  // If Run caught an error, key stays 0 and the tree is not reloaded.
  Run([&] { key = InsertMailFolder(store_.Dbi().DTMain.Db(), parent, tr("New folder").toStdString()); });
  if (!key) return;
  ReloadTree(key);
  // ReloadTree has selected the new folder, so its name opens for editing at once.
  EditCurrentName();
}

void TFolderUi::DeleteCurrentFolder() {
  const QModelIndex current = window_.FolderView().currentIndex();
  const int64_t folder = Current();
  if (!current.isValid()) return;
  if (IsSystemFolder(folder)) {
    ShowError(QString::fromLatin1(kSystemFolderText));
    return;
  }
  const QString folderText = tr("this folder");
  if (!window_.Confirm(RemoveQuestion(1, folderText, folderText))) return;
  // The lists leave the folder before it goes.
  const int64_t parent = window_.FolderModel().KeyOf(current.parent());
  // A top-level folder has no parent key (0), so folder 1 is selected instead.
  window_.SelectFolder(parent ? parent : 1);
  {
    TWaitCursor wait;
    Run([&] { DeleteFolder(store_.Dbi().TblEMail, folder); });
  }
  ReloadTree(parent ? parent : 1);
  // The bar is reloaded as well, so a tab of the deleted folder is rebuilt from the store.
  bar_->Reload();
}

void TFolderUi::MoveFolder(int64_t folder, int64_t newParent, int position) {
  // A negative position is passed as the largest size_t.
  const size_t at = position < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(position);
  Run([&] { velmor::MoveFolder(store_.Dbi().DTMain.Db(), folder, newParent, at); });
  ReloadTree();
  // The new parent is expanded so the moved folder can be seen.
  window_.FolderView().expand(window_.FolderModel().IndexOfKey(newParent));
}

void TFolderUi::EditFolderBar() {
  TFolderBarDialog dialog(store_.Dbi().DTMain.Db(), window_.FolderModel(), &window_);
  // The bar is read again only after OK, which is when the dialog stored the list.
  if (dialog.exec() == QDialog::Accepted) bar_->Reload();
}

void TFolderUi::AddSelectionToRecentlyReceived() {
  const std::vector<int64_t> keys = window_.SelectedMail();
  TRecentlyReceived& rr = store_.Dbi().RecentlyReceived();
  // The last selected first, so the first selected ends on top.
  Run([&] {
    // Example: selected keys a, b, c are added as c, b, a, so a is added last.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) rr.Add(*it);
  });
}

void TFolderUi::ShowRecentlyReceived() {
  // The button toggles: a second press hides the open popup.
  if (popup_ && popup_->isVisible()) {
    popup_->hide();
    return;
  }
  if (!popup_) {
    // Made on first use, and again after the store closes or the settings change.
    popup_ = new TRecentlyReceivedPopup(store_.Dbi().RecentlyReceived(), store_.Dbi().TblRREMail, *rrSettings_,
                                        rrSaved_, &window_);
    popup_->KeepLayoutIn(store_.Dbi().DTMain.Db());
    // The chosen mail is shown in the folder it is in now (its row read into
    // the list however far down), and opened with "OpenOnSelect".
    connect(popup_, &TRecentlyReceivedPopup::mailChosen, this, [this](qint64, qint64 key) {
      window_.ShowMail(key);
      // The mail is opened only if ShowMail actually focused it.
      if (rrSettings_->OpenOnSelect && window_.FocusedMail() == key)
        Run([&] { window_.MailEditors().OpenRecord(key, window_.CurrentFolder()); });
    });
  }
  popup_->Open(*rrButton_, window_.MailView().width());
}

void TFolderUi::ImportFiles(const QStringList& paths, int64_t folder) {
  std::vector<std::string> files;
  for (const QString& p : paths) files.push_back(p.toStdString());
  TDroppedImport result;
  {
    TWaitCursor wait;
    // If Run caught an error, result keeps its default value and the error has already been shown.
    Run([&] { result = ImportDroppedFiles(store_.Dbi().TblEMail, *store_.Dbi().Main.tblAttachments, folder, files); });
  }
  QStringList problems;
  for (const std::string& e : result.errors) problems << QString::fromStdString(e);
  if (!result.others.empty()) {
    problems << tr("These files are no message files and were not imported:");
    for (const std::string& f : result.others) problems << QString::fromStdString(f);
  }
  // Read errors and skipped non-message files are reported in one message; a clean import shows
  // nothing.
  if (!problems.isEmpty()) ShowError(problems.join(u'\n'));
}

void TFolderUi::WindowClosing() {
  // Runs at every close request: a close that something else refuses
  // (minimising to the tray) must not keep the real one from emptying.
  TDBI& dbi = store_.Dbi();
  if (!dbi.IsOpen()) return;
  // Each step has its own Run, so a failed bin emptying still lets the list be saved.
  Run([&] { EmptyBinsOnClose(dbi.TblEMail); });
  Run([&] { dbi.RecentlyReceived().Save(dbi.DTMain.Db()); });
}

bool TFolderUi::eventFilter(QObject* watched, QEvent* event) {
  // Events of any other watched object are passed on unchanged.
  if (watched != &window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Show:
      // Only the first show loads the list from the store.
      if (!shown_) {
        shown_ = true;
        TDBI& dbi = store_.Dbi();
        Run([&] { dbi.RecentlyReceived().Load(dbi.DTMain.Db()); });
        showRR_->setEnabled(dbi.RecentlyReceived().ButtonEnabled());
      }
      break;
    case QEvent::Close:
      // The close event is not consumed, so the window still decides whether it closes.
      WindowClosing();
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // Files are taken only where a mail list shows them.
      if (!TFolderTreeModel::LocalFiles(drag->mimeData()).isEmpty() && TakesDroppedMail(store_.Dbi().DTMain.Db(), Current())) {
        drag->acceptProposedAction();
        return true;
      }
      break;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList paths = TFolderTreeModel::LocalFiles(drop->mimeData());
      // Drops without local files are left to the window.
      if (paths.isEmpty()) break;
      drop->acceptProposedAction();
      ImportFiles(paths, Current());
      return true;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui::folders
