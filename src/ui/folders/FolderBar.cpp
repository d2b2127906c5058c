/*
 * Shows the folder-bar records as tabs of a QTabBar, rebuilding them from the store in Reload and
 * turning clicks, the tab menu and folder drops into signals or store commands. Each tab keeps the
 * pair {record key, folder key} as its tab data, and FolderAt and TabKeyAt read the pair back. Any
 * change to the records is followed by Reload, which ends by applying the remembered current
 * folder again, because rebuilt tabs lose their text colours. One menu serves every tab: MenuFor
 * records the tab index that the menu's actions then read.
 */
#include "ui/folders/FolderBar.h"

#include "message/FolderCommands.h"
#include "store/DataThread.h"
#include "ui/FolderTreeModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>

#include <exception>

namespace velmor::ui::folders {

// The tab bar and the menu are set up before the closing Reload, so the first tabs are read once
// the widget is complete.
TFolderBar::TFolderBar(TMDataThread& thread, TFolderTreeModel& folders, QWidget* parent)
    : QWidget(parent), thread_(thread), folders_(folders) {
  setObjectName(QStringLiteral("FolderBar"));
  tabs_ = new QTabBar;
  tabs_->setUsesScrollButtons(true);
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  tabs_->setElideMode(Qt::ElideRight);
  tabs_->setDocumentMode(true);
  // The bar then emits customContextMenuRequested with the click position instead of showing a
  // default menu.
  tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs_, 1);
  // Drops are taken on the whole widget; dropEvent maps the position into the tab bar.
  setAcceptDrops(true);

  // Each action reads menuTab_, so the menu must be opened through MenuFor for it to act on the
  // right tab.
  menu_ = new QMenu(this);
  menu_->addAction(tr("&Open"), this, [this] {
    // FolderAt gives 0 for a tab without a key pair, and 0 opens nothing.
    if (const int64_t f = FolderAt(menuTab_)) emit folderChosen(f);
  });
  menu_->addAction(tr("&Remove from Folderbar"), this, [this] {
    const int64_t tab = TabKeyAt(menuTab_);
    if (!tab) return;
    try {
      RemoveFromFolderBar(thread_.Db(), tab);
    } catch (const std::exception& e) {
      emit commandFailed(QString::fromStdString(e.what()));
    }
    // Reload runs whether or not the removal threw, so the tabs match whatever the store now
    // holds.
    Reload();
  });
  // These pass FolderAt's result, which is 0 when the tab carries no key pair.
  menu_->addAction(tr("&Properties.."), this, [this] { emit propertiesRequested(FolderAt(menuTab_)); });
  menu_->addAction(tr("&Layout.."), this, [this] { emit layoutRequested(FolderAt(menuTab_)); });
  menu_->addAction(tr("&Folderbar layout.."), this, [this] { emit folderBarLayoutRequested(); });

  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
    // For a click outside every tab the index is -1, tabData yields an empty variant, FolderAt
    // gives 0, and nothing is emitted.
    if (const int64_t f = FolderAt(index)) emit folderChosen(f);
  });
  connect(tabs_, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
    const int index = tabs_->tabAt(pos);
    // A right click on empty bar space opens no menu.
    if (index < 0) return;
    MenuFor(index).popup(tabs_->mapToGlobal(pos));
  });
  Reload();
}

QMenu& TFolderBar::MenuFor(int index) {
  menuTab_ = index;
  return *menu_;
}

// If the store is inactive, the tree is empty or the load throws, tabs stays empty and the bar is
// cleared.
void TFolderBar::Reload() {
  std::vector<TFolderBarTab> tabs;
  // Tabs name folders of the tree: none while the tree is empty (the store
  // is closing or closed).
  if (thread_.Active() && folders_.rowCount() > 0) {
    try {
      tabs = LoadFolderBar(thread_.Db());
    } catch (const std::exception& e) {
      emit commandFailed(QString::fromStdString(e.what()));
    }
  }
  reloading_ = true;
  while (tabs_->count() > 0) tabs_->removeTab(0);
  for (const TFolderBarTab& t : tabs) {
    // A folder missing from the tree gives an invalid index, so its tab gets an empty caption and
    // tooltip.
    const QModelIndex node = folders_.IndexOfKey(t.folder);
    // Folder names are shown as they are; QTabBar draws plain text, but an
    // ampersand would become a mnemonic.
    QString name = node.isValid() ? node.data().toString() : QString();
    // replace works on name in place, so "A&B" is added as "A&&B" and drawn as "A&B".
    const int i = tabs_->addTab(node.data(Qt::DecorationRole).value<QIcon>(), name.replace(u'&', QStringLiteral("&&")));
    // Tab data: the tab record's key and the folder's.
    tabs_->setTabData(i, QVariant::fromValue(QList<qint64>{t.recKey, t.folder}));
    tabs_->setTabToolTip(i, node.isValid() ? node.data().toString() : QString());
  }
  reloading_ = false;
  SetCurrentFolder(current_);
}

// Every tab of the folder gets the highlight colour, and the last such tab becomes current; a
// folder with no tab leaves the current index as it was. The signal blocker keeps setCurrentIndex
// from emitting tab-bar signals.
void TFolderBar::SetCurrentFolder(int64_t folder) {
  current_ = folder;
  const QColor normal = palette().color(QPalette::WindowText);
  const QColor highlight = palette().color(QPalette::Highlight);
  QSignalBlocker block(tabs_);
  for (int i = 0; i < tabs_->count(); ++i) {
    const bool current = FolderAt(i) == folder;
    tabs_->setTabTextColor(i, current ? highlight : normal);
    if (current) tabs_->setCurrentIndex(i);
  }
}

std::vector<int64_t> TFolderBar::Folders() const {
  std::vector<int64_t> out;
  // A tab without a key pair adds a 0.
  for (int i = 0; i < tabs_->count(); ++i) out.push_back(FolderAt(i));
  return out;
}

int64_t TFolderBar::FolderAt(int index) const {
  const QList<qint64> d = tabs_->tabData(index).value<QList<qint64>>();
  // Any other shape of data, including the empty variant of an index out of range, yields 0.
  return d.size() == 2 ? d[1] : 0;
}

int64_t TFolderBar::TabKeyAt(int index) const {
  const QList<qint64> d = tabs_->tabData(index).value<QList<qint64>>();
  return d.size() == 2 ? d[0] : 0;
}

void TFolderBar::AddFolder(int64_t folder, int position) {
  try {
    // A negative position becomes the tab count: with 3 tabs, -1 asks for position 3, after the
    // last. Reload follows even when the add throws.
    AddToFolderBar(thread_.Db(), folder, position < 0 ? static_cast<size_t>(tabs_->count()) : static_cast<size_t>(position));
  } catch (const std::exception& e) {
    emit commandFailed(QString::fromStdString(e.what()));
  }
  Reload();
}

void TFolderBar::dragEnterEvent(QDragEnterEvent* event) {
  // The same test in dragMoveEvent keeps the drop allowed while the cursor moves over the bar.
  if (event->mimeData()->hasFormat(QString::fromLatin1(TFolderTreeModel::kFolderKeyMime)))
    event->acceptProposedAction();
}

void TFolderBar::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(TFolderTreeModel::kFolderKeyMime)))
    event->acceptProposedAction();
}

void TFolderBar::dropEvent(QDropEvent* event) {
  const QByteArray data = event->mimeData()->data(QString::fromLatin1(TFolderTreeModel::kFolderKeyMime));
  bool ok = false;
  const qint64 folder = data.toLongLong(&ok);
  // A payload that does not parse as a number leaves the drop unaccepted.
  if (!ok) return;
  const QPoint at = tabs_->mapFrom(this, event->position().toPoint());
  // tabAt gives -1 past the last tab or on an empty bar, which AddFolder turns into an append.
  int position = tabs_->tabAt(at);
  // Dropped on the right half of a tab: after it.
  if (position >= 0 && at.x() > tabs_->tabRect(position).center().x()) ++position;
  // The drop copies the folder onto the bar; the tree keeps it.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  AddFolder(folder, position);
}

}  // namespace velmor::ui::folders
