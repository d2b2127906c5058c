// One of the main window's lists of support records, the contacts list or
// the rules list: its view (in the window's list pane, shown while a folder
// of its kind is selected), its model and column layout, its menu and tool
// bar, and the commands on its records:
//  - new (the Insert key) and open (Enter, double click) through the
//    record's editor (Edit), after which the list is read again;
//  - delete the selection (the Delete key) for good after the question
//    "Are you sure you want to remove ... from your system ?";
//  - rows dragged onto the folder tree: onto a folder of the list's kind they
//    move there, onto a bin they are deleted after the question, and (for
//    contacts, MailTo) onto a mail folder a new mail addressed to them opens
//    there;
//  - files dropped onto the list (DropFiles, when set).
// The store changes are made through the store's record set of the kind
// (TblContacts, TblRules), so every list follows them.
//
// Threads: GUI thread only.
#pragma once

#include "ui/FolderTreeModel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QStackedWidget;
class QToolBar;
class QTreeView;

namespace velmor {
class TMDataSet;
}

namespace velmor::ui {

class TMainWindow;

namespace lists {

class TRecordListLayout;
class TSupportListModel;

class TSupportList final : public QObject {
  Q_OBJECT
public:
  // The texts and names of a kind of list.
  struct TListSetup {
    TFolderKind kind;     // the folders it shows
    const char* name;     // object names: name + "List", "Menu", "ToolBar", "New", "Delete"
    QString menu;         // "Con&tacts"
    QString toolBar;      // the tool bar's title
    QString newButton, newItem;        // "&New", "Create &new contact"
    QString deleteButton, deleteItem;  // "Delete", "&Delete selected contacts"
    QString one, many;                 // the question's texts: "this contact", "the selected contacts"
  };

  // model: the list's model (taken over); records: the store's record set
  // of the kind, through which deletions and moves are made. The view is
  // made here and put into stack (the window's list pane), the menu into
  // the window's menu bar before "Commun&icate", the tool bar into the
  // window.
  TSupportList(TMainWindow& window, QStackedWidget& stack, TSupportListModel* model, TMDataSet& records, TListSetup setup);
  ~TSupportList() override;

  // Opens the editor of a record (key 0: a new record in folder); the key
  // when it was saved. Set by the kind's maker.
  std::function<std::optional<int64_t>(int64_t key, int64_t folder)> Edit;
  // Contacts dropped onto a mail folder: a new mail there addressed to them.
  std::function<void(const std::vector<int64_t>& keys, int64_t mailFolder)> MailTo;
  // Files dropped onto the list (none accepted when unset); the number of
  // records they gave. It has the lists read the records again itself.
  std::function<int(const QStringList& files, int64_t folder)> DropFiles;

  const TListSetup& Setup() const { return setup_; }
  QTreeView& View() const { return *view_; }
  TSupportListModel& Model() const { return *model_; }
  TRecordListLayout& Layout() const { return *layout_; }
  QMenu& Menu() const { return *menu_; }
  QToolBar& ToolBar() const { return *toolBar_; }
  QAction& NewAction() const { return *new_; }
  QAction& DeleteAction() const { return *delete_; }

  // Shows folder (a folder of the list's kind) and makes the list current:
  // its menu and tool bar show, its commands are enabled.
  void Show(int64_t folder);
  // Another kind of list is current: the menu and tool bar hide, the
  // commands are disabled.
  void Hide();
  bool Current() const { return current_; }
  int64_t Folder() const;

  // The selected records in the list's order; selecting by keys.
  std::vector<int64_t> Selected() const;
  void Select(const std::vector<int64_t>& keys);
  // The records of the folder.
  int64_t Total() const;

  // The commands.
  void New();
  void Open(int64_t key);
  // Asks, then deletes keys for good; false when the answer was No.
  bool Delete(const std::vector<int64_t>& keys);
  void DeleteSelected() { Delete(Selected()); }
  void Move(const std::vector<int64_t>& keys, int64_t folder);
  // Reads the list again, and has every list of the kind read again (after
  // changes made past the record sets).
  void Reload();
  // What dropping keys onto the folder tree's folder does (false: refused).
  bool TakesDrop(int64_t folder) const;
  void Dropped(const std::vector<int64_t>& keys, int64_t folder);

signals:
  void selectionChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Run(const std::function<void()>& command);
  void UpdateActions();
  bool FolderDragEvent(QEvent* event);
  bool ListDropEvent(QEvent* event);

  TMainWindow& window_;
  TSupportListModel* model_;
  TMDataSet& records_;
  TListSetup setup_;
  QTreeView* view_ = nullptr;
  TRecordListLayout* layout_ = nullptr;
  QMenu* menu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction *new_ = nullptr, *delete_ = nullptr;
  bool current_ = false;
};

}  // namespace lists
}  // namespace velmor::ui
