// The folder bar: one tab per folder-bar record (LoadFolderBar), captioned
// with the folder's name (plain text), above the lists. A click on a tab
// opens its folder (folderChosen); the tab of the current folder is shown
// current. A folder dragged from the folder tree and dropped on the bar gets
// a tab at the drop position. The right button opens the tab menu: "&Open",
// "&Remove from Folderbar", "&Properties..", "&Layout..",
// "&Folderbar layout..". Tabs that do not fit scroll with the arrows at the
// right end. The tabs are read through the data thread's connection of the
// moment; while the store is closed (or the folder tree is empty) the bar
// shows no tabs.
//
// Threads: GUI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class QMenu;
class QTabBar;

namespace velmor {
class TMDataThread;
}

namespace velmor::ui {
class TFolderTreeModel;
}

namespace velmor::ui::folders {

class TFolderBar final : public QWidget {
  Q_OBJECT
public:
  TFolderBar(TMDataThread& thread, TFolderTreeModel& folders, QWidget* parent = nullptr);

  // Reads the tabs again (tabs of vanished folders are deleted).
  void Reload();
  // Shows the folder's tab as current (none when it has no tab).
  void SetCurrentFolder(int64_t folder);
  // The folders of the tabs, in bar order.
  std::vector<int64_t> Folders() const;
  QTabBar& Tabs() const { return *tabs_; }
  // Adds a tab for folder before tab index position (past the end: last).
  void AddFolder(int64_t folder, int position);
  // The tab menu for tab index (its entries act on that tab).
  QMenu& MenuFor(int index);

signals:
  void folderChosen(qint64 folder);
  void propertiesRequested(qint64 folder);
  void layoutRequested(qint64 folder);
  void folderBarLayoutRequested();
  void commandFailed(const QString& text);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  int64_t FolderAt(int index) const;
  int64_t TabKeyAt(int index) const;

  TMDataThread& thread_;
  TFolderTreeModel& folders_;
  QTabBar* tabs_ = nullptr;
  QMenu* menu_ = nullptr;
  int menuTab_ = -1;
  int64_t current_ = 0;
  bool reloading_ = false;
};

}  // namespace velmor::ui::folders
