// The main window: the folder tree on the left, the mail list of the selected
// folder on the right, a status bar with the record counts and the
// "Check && send EMail    F5" button. The commands on mail (mark read and
// unread, delete into the bin or for good, move by dropping onto a folder)
// are run by the mail commands (message/MailCommands.h) on the data module's
// mail set; the window only asks the questions and shows failures.
//
// Threads: GUI thread only.
#pragma once

#include "ui/FolderTreeModel.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace velmor {
class TCfg;
}

namespace velmor::ui {

class TFolderTreeModel;
class TFrmFind;
class TMailListModel;
class TMainPanels;
class TSplitterPanel;
class TStoreSignals;
class TWindowMenu;
namespace folders {
class TFolderUi;
}
namespace lists {
class TMailListLayout;
class TRecordListLayout;
class TSupportList;
}
namespace editor {
class TEMailEditController;
}
namespace preview {
class TMailPreview;
}

class TMainWindow final : public QMainWindow {
  Q_OBJECT
public:
  // With the program's settings (cfg), the window keeps its positions and
  // the communication its modes in them; the caller saves them.
  explicit TMainWindow(TStoreSignals& store, QWidget* parent = nullptr, TCfg* cfg = nullptr);
  ~TMainWindow() override;

  // Asks a Yes/No question; true for Yes. Replaceable (tests answer it).
  std::function<bool(const QString& question)> Confirm;

  void SelectFolder(int64_t key);
  // The folder selected in the folder tree (of any kind).
  int64_t CurrentFolder() const;
  // The kind of the list shown: Mail (mail folders and bins), Contacts or
  // Rules, by the kind of the current folder.
  TFolderKind CurrentListKind() const { return listKind_; }
  // The contacts list and the rules list.
  lists::TSupportList& ContactsList() const { return *contactsList_; }
  lists::TSupportList& RulesList() const { return *rulesList_; }
  // The selected mail, in the list's order.
  std::vector<int64_t> SelectedMail() const;
  void SelectMail(const std::vector<int64_t>& keys);

  // The commands.
  void MarkSelected(bool unread);
  // Into the bin; inside a bin, for good after the question.
  void DeleteSelected();
  void DeleteSelectedForGood();
  void MoveMail(const std::vector<int64_t>& keys, int64_t folder);

  TFolderTreeModel& FolderModel() const { return *folders_; }
  TMailListModel& MailModel() const { return *mails_; }
  QTreeView& FolderView() const { return *folderView_; }
  QTreeView& MailView() const { return *mailView_; }
  // The area under the mail list that holds the preview (empty and hidden
  // until a preview is put into its layout).
  QWidget& PreviewArea() const { return *previewArea_; }
  // The folder, list and preview panes with the preview's hiders.
  TMainPanels& Panels() const { return *panels_; }
  // Restores the window's size and pane sizes from the settings now and
  // stores them there when the window closes (the caller writes the settings).
  void KeepPositions(TCfg& cfg);
  // The "Window" menu; the find, progress and editor windows are tracked there.
  TWindowMenu& WindowMenu() const { return *windowMenu_; }
  QAction& Action(const char* name) const;
  // The find window (made on first use) and the mail it opens: the mail's
  // folder is selected and the mail selected in the list.
  TFrmFind& FindWindow();
  void ShowMail(int64_t key);
  // The folder commands, the folder bar and Recently Received.
  folders::TFolderUi& FolderUi() const { return *folderUi_; }
  // The mail list's column layout, sort order and header menu.
  lists::TMailListLayout& ListLayout() const { return *listLayout_; }
  // The preview of the focused mail, in the preview pane.
  preview::TMailPreview& Preview() const { return *preview_; }
  // The mail editor controller: new mail, open, reply, reply to all,
  // forward, resend.
  editor::TEMailEditController& MailEditors() const { return *mailEditors_; }
  // The focused mail of the list, or 0.
  int64_t FocusedMail() const;

signals:
  // The check-and-send command (F5, the status bar button).
  void checkAndSendRequested();

private:
  void BuildActions();
  void BuildMenus();
  void FolderChanged();
  void UpdateStatus();
  void UpdateActions();
  // Shows the list of kind (Mail for bins too) on folder: its menu and tool
  // bar show, the others hide.
  void ShowList(TFolderKind kind, int64_t folder);
  lists::TRecordListLayout& CurrentLayout() const;
  // Runs a command; a failure is shown as a plain-text error box.
  void Run(const std::function<void()>& command);
  bool InBin() const;
  // Threads stored expanded (ShouldExpand) are shown expanded; expanding or
  // collapsing a thread in the list stores it.
  void RestoreExpansion(const QModelIndex& parent, int first, int last);
  void StoreExpansion(const QModelIndex& index, bool expanded);
  bool restoringExpansion_ = false;
  std::vector<int64_t> keptMail_;  // selected while the store is closed and reopened

  TStoreSignals& store_;
  TFolderTreeModel* folders_ = nullptr;
  TMailListModel* mails_ = nullptr;
  TMainPanels* panels_ = nullptr;
  TWindowMenu* windowMenu_ = nullptr;
  TSplitterPanel* splitter_ = nullptr;      // the folder pane beside the list area
  TSplitterPanel* listSplitter_ = nullptr;  // the list area: the mail list over the preview area
  QWidget* previewArea_ = nullptr;
  QTreeView* folderView_ = nullptr;
  QTreeView* mailView_ = nullptr;
  QStackedWidget* listStack_ = nullptr;  // the list pane: the mail, contacts and rules lists
  lists::TSupportList* contactsList_ = nullptr;
  lists::TSupportList* rulesList_ = nullptr;
  TFolderKind listKind_ = TFolderKind::Mail;
  int64_t currentFolder_ = -1;
  QLabel* status_ = nullptr;
  QPushButton* checkButton_ = nullptr;
  QAction *markRead_ = nullptr, *markUnread_ = nullptr, *delete_ = nullptr, *deleteForGood_ = nullptr;
  QAction *checkSend_ = nullptr, *quit_ = nullptr;
  QAction* find_ = nullptr;
  TFrmFind* findWindow_ = nullptr;
  folders::TFolderUi* folderUi_ = nullptr;
  lists::TMailListLayout* listLayout_ = nullptr;
  editor::TEMailEditController* mailEditors_ = nullptr;
  QAction *newMail_ = nullptr, *reply_ = nullptr, *replyAll_ = nullptr, *forward_ = nullptr, *resend_ = nullptr;
  preview::TMailPreview* preview_ = nullptr;
};

// The confirmation question of deleting records: "Are you sure you want to
// remove %s from your system ?" with the singular text for one record and the
// plural text for more.
QString RemoveQuestion(int count, const QString& singular, const QString& plural);

}  // namespace velmor::ui
