// The column layout of a record list (mail, contacts, rules): which columns
// show, in which order and width, the colours and font of the rows, each
// folder's sort order, and the header's popup menu.
//
// A folder's layout is loaded when the list switches to it (its own, else the
// nearest ancestor's that the same kind of list shows, else the defaults)
// and the layout of the folder being left is stored into that folder first
// when the user changed it; closing the window stores it too. A click on a
// column header sorts by that column: ascending, then descending, then the
// folder's default order again; the folder keeps its sort order.
//
// A selection to the end of the list (Shift+End) or of everything (select
// all) first reads the tops not read yet, so it covers every record of the
// folder and the commands on it act on all of them.
//
// Header popup: "&Remove from view" (while more than one column shows),
// "Show column" (the hidden columns), "Sort by" (every sort order of the
// record type, the current one marked), "&Layout..".
//
// Threads: GUI thread only.
#pragma once

#include "ui/lists/LayoutStore.h"

#include <QObject>

#include <exception>
#include <functional>

class QMenu;
class QTreeView;
class QWidget;

namespace velmor {
class TMFolderTree;
}

namespace velmor::ui::lists {

class TLayoutDialog;
class TRecordListModel;

class TRecordListLayout : public QObject {
  Q_OBJECT
public:
  // view shows model over set; columns: the catalogue of the kind of list
  // (the model's columns are its definitions, in order); recType: the
  // record type whose sort orders "Sort by" offers; stretch: the column
  // that takes the width the others leave. The current folder's layout is
  // applied at once. Layouts are read and stored through the set's
  // connection of the moment (the store may be closed and reopened
  // meanwhile).
  TRecordListLayout(QTreeView& view, TRecordListModel& model, TMFolderTree& set, const TColLayoutSet& columns,
                    int recType, int stretch);
  ~TRecordListLayout() override;

  // The layout as the list shows it now (columns, icons, the folder's own
  // display settings).
  TColLayout Current() const;
  const TFolderLayout& Loaded() const { return loaded_; }
  // Shows layout (and stores nothing).
  void Apply(const TColLayout& layout, const TEffectiveDisplay& effective);
  // Loads and shows the current folder's layout.
  void Load();
  // Stores what the list shows into the current folder when it differs from
  // what was loaded.
  void Store();

  // The sort orders of the record type ("Sort by"): column 0 is the default
  // order. Choosing the current ascending order sorts descending, the
  // current descending order returns to the default order, any other sorts
  // ascending.
  void SortBy(int sortColumn);
  // What a click on the header section of a model column does.
  void HeaderClicked(int section);

  // Opens the layout dialog on the current folder; on OK the layout is
  // stored and shown.
  void EditLayout();
  // Replaceable: runs the dialog (tests fill it in); true for OK.
  std::function<bool(TLayoutDialog& dialog)> RunDialog;

  QMenu& HeaderMenu() const { return *headerMenu_; }
  // Builds the header popup for the model column section (-1: none).
  void PrepareHeaderMenu(int section);
  // Fills menu with the sort orders, the current one marked.
  void FillSortMenu(QMenu& menu);
  // Adds a "Sort by" submenu to menu, filled when it opens.
  void AddSortMenu(QMenu& menu);

protected:
  // For lists that show more than columns: loads nothing; the derived
  // constructor calls Load when it is ready.
  struct TLoadLater {};
  TRecordListLayout(QTreeView& view, TRecordListModel& model, TMFolderTree& set, const TColLayoutSet& columns,
                    int recType, int stretch, TLoadLater);

  bool eventFilter(QObject* watched, QEvent* event) override;
  // Shows what the layout says beyond the columns' places and widths (the
  // colours are on the view's palette already): by default, banded rows
  // with the alternate colour.
  virtual void ApplyRows(const TColLayout& layout, const TEffectiveDisplay& effective);
  // Whether the layout dialog shows the settings of mail lists.
  virtual bool MailSettings() const { return false; }

  QTreeView& view_;

private:
  void ShowSortIndicator();
  // The connection of the list's data thread (EStoreError while closed).
  TStoreDb& Db() const;
  // The view's font for a font name (the built-in default: the program's font).
  void ApplyFont(const std::string& name);

  TRecordListModel& model_;
  TMFolderTree& set_;
  const TColLayoutSet& columns_;
  const int recType_;
  const int stretch_;
  TFolderLayout loaded_;
  int64_t loadedFolder_ = 0;
  TColLayout icons_;  // the icon positions shown (the header has only text columns)
  QMenu* headerMenu_ = nullptr;
  int64_t scrollKey_ = 0;  // the first shown row while the rows change
};

// A failure as a plain-text error box over a list.
void ShowListFailure(QWidget& list, const std::exception& e);

}  // namespace velmor::ui::lists
