// The folder commands of the main window and the parts that go with them:
// the menu "Fo&lder" and the folder tree's popup ("E&mpty bin", "&Edit
// folder name", "&Insert new folder", "&Delete folder", "&Folderbar
// layout.."), folders dragged within the tree, the folder bar and its dialog,
// the Recently Received button with its drop-down and "Add to Recently
// Receive&d", message files dropped onto the tree or the window, and on
// closing the window the bins with "EmptyTrash" emptied and the Recently
// Received list saved.
//
// The store work is done by the core (message/FolderCommands.h,
// message/DroppedFiles.h, store/RecentlyReceived.h); this object asks the
// questions (the window's Confirm), keeps the tree's selection and expansion
// across a rebuild (also when the store was closed and reopened), and shows
// failures as plain text.
//
// Threads: GUI thread only.
#pragma once

#include "store/RRSettings.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace velmor::ui {
class TMainWindow;
class TStoreSignals;
}  // namespace velmor::ui

namespace velmor::ui::folders {

class TFolderBar;
class TRecentlyReceivedPopup;

class TFolderUi final : public QObject {
  Q_OBJECT
public:
  TFolderUi(TMainWindow& window, TStoreSignals& store);
  ~TFolderUi() override;

  // The settings the Recently Received drop-down reads and writes
  // ("RememberAll", "RowCount"); saved is called after a change. Without
  // this call the drop-down uses defaults held here.
  void UseRRSettings(TRRSettings& settings, std::function<void()> saved);

  // Shows an error (plain text). Replaceable (tests record it).
  std::function<void(const QString& text)> ShowError;

  // The commands, on the folder selected in the tree.
  void EmptyCurrentBin();
  void EditCurrentName();
  void InsertFolder();
  void DeleteCurrentFolder();
  void MoveFolder(int64_t folder, int64_t newParent, int position);
  void EditFolderBar();
  void AddSelectionToRecentlyReceived();
  void ShowRecentlyReceived();
  // "&Properties..": the folder properties window for folder (the selected
  // one when 0); after "&OK" the tree and the folder bar are rebuilt.
  void ShowFolderProperties(int64_t folder = 0);
  // Message files into folder (a mail folder or a bin; else refused with
  // an error and nothing read).
  void ImportFiles(const QStringList& paths, int64_t folder);
  // What the window's closing does here: bins with "EmptyTrash" emptied, the
  // Recently Received list saved.
  void WindowClosing();

  // Rebuilds the tree, expanding the folders stored expanded, and selects
  // select (or the folder selected before when 0).
  void ReloadTree(int64_t select = 0);

  TFolderBar& FolderBar() const { return *bar_; }
  QMenu& FolderMenu() const { return *menu_; }
  TRecentlyReceivedPopup* RecentlyReceivedPopup() const { return popup_; }
  QToolButton& RecentlyReceivedButton() const { return *rrButton_; }
  QAction& Action(const char* name) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildActions();
  // The Recently Received button follows the data module's list.
  void FollowRecentlyReceived();
  void UpdateActions();
  // Expands the nodes stored expanded and collapses the others.
  void RestoreExpansion();
  void Run(const std::function<void()>& command);
  int64_t Current() const;

  TMainWindow& window_;
  TStoreSignals& store_;
  TRRSettings ownSettings_;
  TRRSettings* rrSettings_ = &ownSettings_;
  std::function<void()> rrSaved_;
  TFolderBar* bar_ = nullptr;
  QToolBar* barHolder_ = nullptr;
  QMenu* menu_ = nullptr;
  QToolButton* rrButton_ = nullptr;
  TRecentlyReceivedPopup* popup_ = nullptr;
  QAction *emptyBin_ = nullptr, *editName_ = nullptr, *insert_ = nullptr, *delete_ = nullptr;
  QAction *barLayout_ = nullptr, *addToRR_ = nullptr, *showRR_ = nullptr;
  bool shown_ = false, restoring_ = false;
  QAction* properties_ = nullptr;
};

}  // namespace velmor::ui::folders
