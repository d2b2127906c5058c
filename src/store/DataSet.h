// TMDataSet: a record set over one record type of Mail.dat or Support.dat,
// with a current record, declared logical fields, a selection list, and the
// change notifications of every change it makes.
//
// The class is implemented by concern:
//   DataSet.cpp        setup, activation, the current record and its keys,
//                      field access, the selection list
//   DataSetWalk.cpp    ranges, index orders, walking, Locate, counts
//   DataSetChange.cpp  Insert, Edit, Post, Delete, MoveToFolder, SetParent,
//                      Expand, Collapse and their selection forms, re-sorting
//   DataSetNotify.cpp  what each change sends, suspension, reloads
//   DataSetLinks.*     parent, root and children queries, the parent check
//
// Every change (Post, Delete, MoveToFolder, SetParent, Expand, Collapse and
// their selection forms) is one write transaction of the data thread: the
// rows it reads to decide (the record as stored now, its subtree, its unread
// state) are read inside that transaction, and its notifications and
// OnRecKeyDeleted calls happen only after the commit. A failure leaves the
// store as it was and sends nothing.
//
// Posting an edit writes only what the edit changed, over the record as it is
// stored at that moment (see TMTable::PostMerged), and the notifications and
// unread deltas are computed from that stored state, so a change another
// connection made meanwhile is neither lost nor counted twice.
//
// Flat sets walk their range in the primary index order; trees (TMDataTree)
// walk a top level and the children below it. Records written by a set never
// hold null in the columns the cursors order by (CreateDateTime, SortOrder,
// Flags, AddSorter get 0 / a zeroed key).
//
// Hooks: the protected virtuals under "hooks" below are what trees and views
// override; the walking and change code of this class calls them and nothing
// else of its subclasses. The public virtuals are the set's operations, which
// views replace whole.
//
// Threads: a set is used only on its data thread's thread.
#pragma once

#include "store/DataCursor.h"
#include "store/DataGate.h"
#include "store/DataSetLinks.h"
#include "store/DataThread.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

class TMDataSet : public TMDataGate {
public:
  using TRecKeyDeleted = std::function<void(int64_t key)>;
  using TDeclareFields = std::function<void(TMTable&)>;

  explicit TMDataSet(std::string name);
  ~TMDataSet() override;

  // ---- setup
  // The field declaration run on the set's table(s) at activation
  // (a Declare...Fields function of RecordFields.h).
  void SetFieldDeclaration(TDeclareFields declare) { declare_ = std::move(declare); }
  // Declares one more logical field on the set's table(s), after those of
  // the field declaration (at once when active).
  void AddFieldDef(const TMFieldDef& def);
  void SetActive(bool active) override;
  bool GetActive() const override { return table_ != nullptr; }
  void SetHasUnreadStatus(bool v) { hasUnread_ = v; }
  bool HasUnreadStatus() const { return hasUnread_; }
  void SetHasChildren(bool v) { hasChildren_ = v; }
  bool HasChildren() const { return hasChildren_; }
  // The columns (physical names of StoreColumns) a caller reads from most
  // rows of a walk, such as those behind a list's shown fields: walks read
  // only these with the rows, and any other column of a row when it is first
  // asked for. The key, record type, folder, parent and order columns are
  // always read. Empty (the default): every column but the memos.
  void SetRowColumns(std::vector<std::string> columns);
  // Rows a walk reads ahead at once (1..1000; a list asks for about as many
  // as it shows).
  void SetPageRows(int rows);
  TStoreFile File() const;

  std::function<void()> OnSortOrderChanged;
  TRecKeyDeleted OnRecKeyDeleted;
  // The record filter: called with the set on a candidate record (its fields
  // readable through FieldByName); clearing accept passes the record over.
  // Walking and Locate see accepted records only; counts and positions
  // (TotalCount, TopCount, GetTopRecNo) are those of the range.
  using TFilterRecord = std::function<void(TMDataSet& set, bool& accept)>;
  void SetOnFilterRecord(TFilterRecord filter) { onFilterRecord_ = std::move(filter); }

  // ---- reading (the current record)
  TAField& FieldByName(const std::string& name) override;
  TMTable& Table() const;  // the current record's table (EStoreError when inactive)
  TMTable& CurrentTable() const { return Table(); }
  virtual int64_t GetRecKey() const;
  virtual int64_t GetFolderKey() const;
  virtual int64_t GetParentKey() const;
  virtual int64_t GetRootKey();
  std::string GetSortKey() const;
  virtual void SetSortKey(const std::string& key);  // needs Edit or Insert
  void SetFolderKey(int64_t folder);                 // needs Edit or Insert
  void SetParentKey(int64_t parent);                 // needs Edit or Insert
  virtual bool IsModified() const;
  bool HasRecord() const { return hasRecord_; }

  // ---- walking (flat sets: the range; trees: the current table)
  virtual bool IsEof();
  virtual bool IsBof();
  virtual void First();
  virtual void Last();
  virtual void Next();
  virtual void Prior();
  // Makes the record with this key current; false when it is not in the set.
  virtual bool Locate(int64_t key);
  virtual int64_t TotalCount();
  virtual int64_t TopCount();
  // The folder the set is bound to (0 for sets without one).
  virtual int64_t GetFolder() const { return 0; }

  // Flat sets: limit to the record type (and optionally a folder and a parent).
  void ApplyRecTypeRange();
  void SetRange(std::optional<int64_t> folder, std::optional<int64_t> parent);
  // An arbitrary range over the set's index: start and end values for its
  // leading fields after RecType (the set never leaves its record type),
  // inclusive, compared field by field as the index orders them (IndexOrder:
  // flat sets "Folder;ParentKey;CreateDateTime;RecKey" for mail and
  // "...;SortOrder;RecKey" for Support; trees see TMDataTree). Trees apply it
  // to their top level until the next ApplyTopRange. Positions on the first
  // record of the range. EStoreError when more values than fields are given.
  void SetRange(const std::vector<TValue>& start, const std::vector<TValue>& end);
  // The fields after RecType of the index the set walks, in its direction.
  virtual TMOrder IndexOrder() const;

  // ---- changing
  virtual void Insert();
  virtual void Edit();
  virtual void Post();
  virtual void Cancel();
  // Deletes the current record for good (trees: with its subtree).
  virtual void Delete();
  // Moves the current record into the bin of its folder (GetTrashCan).
  void MoveToTrash();
  virtual void MoveToFolder(int64_t folder);
  // Makes the current record a child of parent (0: top level) in its folder.
  // Raises EVelmor when parent is the record, one of its descendants, or not
  // a record of the same folder.
  virtual void SetParent(int64_t parent);
  virtual void Expand(bool all);
  virtual void Collapse(bool all);
  // The selection forms: every handled record of the selection list in one
  // transaction, last-of-batch only on the last one. Records whose ancestor is
  // selected go with that ancestor, once.
  void DeleteSelected();
  void MoveSelectedToFolder(int64_t folder);

  virtual void Refresh();
  void FlushBuffers();
  void FlushAndReload();
  void BeginUpdate();
  virtual void EndUpdate();
  // While suspended nothing is sent except unread deltas (mnkUnread), which
  // the folder counters need.
  void SuspendNotifications(bool suspend);
  bool NotificationsSuspended() const { return suspended_ > 0; }

  // ---- selection list
  void ClearSelection() { selection_.clear(); }
  void AddSelected(int64_t key);
  void RemoveSelected(int64_t key);
  int SelectedCount() const { return static_cast<int>(selection_.size()); }
  int64_t SelectedKey(int i) const { return selection_.at(static_cast<size_t>(i)); }
  bool IsSelected(int64_t key) const;

  // ---- sorting services used by the data thread (folder sets)
  // Sorted: the top level walks AddSorter; descending walks backwards.
  virtual void UseSortedOrder(bool sorted, bool descending);
  // Writes the sort key of column into every top-level record of the set's
  // folder (one transaction, no notification); progress(count) after each.
  virtual void RecomputeSortKeys(int column, const std::function<void(int64_t)>& progress);

protected:
  TStoreDb& Db() const;
  // The parent links of the set's record type (EStoreError when inactive).
  TMParentLinks& Links() const;
  // The current record's own Folder and ParentKey (views answer GetFolderKey
  // and GetParentKey from their rows; changes need the record's).
  int64_t RecordFolderKey() const;
  int64_t RecordParentKey() const;
  // Loads key into the current record from the current cursor's page or the
  // table (false when gone).
  bool LoadCurrent(int64_t key);
  void ClearCurrent();
  TMOrder NaturalOrder(bool withFolder, bool withParent) const;

  // ---- hooks
  // Whether records have subtrees: Delete, MoveToFolder, SetParent and
  // Expand/Collapse (all) carry them, and the selection check climbs to
  // selected ancestors. Trees: true.
  virtual bool IsTree() const { return false; }
  // Whether changes of a record move the unread counters (mnkUnread); read by
  // Edit, Post and the delete. Views: always (the mail behind a row counts).
  virtual bool CountsUnread() const { return hasUnread_; }
  // Whether the current cursor is walked backwards (descending); read by
  // IsEof, IsBof, the walk and Resync. Trees: only at the top level.
  virtual bool Backwards() const { return descending_; }
  // The cursor that holds the current record; used by LoadCurrent, the walk,
  // IsEof, IsBof and Resync. Trees: the top or the child cursor.
  virtual TMCursor& CurrentCursor() { return *top_; }
  const TMCursor& CurrentCursor() const { return const_cast<TMDataSet*>(this)->CurrentCursor(); }
  // Positions the cursors on key without reading the record (false when it
  // is not in the set); called by Locate and Resync. Trees: the top level
  // first, then all records below it. Views: their rows.
  virtual bool SeekKey(int64_t key);
  // Forgets the rows the cursors read ahead; called before every change and
  // by Refresh. Trees: the child cursor too.
  virtual void DropPages();
  // Applies the set's ranges and orders to its cursors; called on
  // activation, range and order changes and when notifications resume.
  // Trees: the top and the child range.
  virtual void ApplyRanges();
  // Gives a cursor of the set the set's page size and row columns; called for
  // every walking cursor when it is made and when they change.
  void SetUpCursor(TMCursor& c) const;
  // Calls SetUpCursor for each walking cursor. Trees: the child cursor too.
  virtual void SetUpCursors();

  // ---- changes (DataSetChange.cpp)
  // Posts the edit of t (table_ or work_) as part of the running change:
  // sort key, parent check, merged write, notifications.
  // keepsParent: a record moved with its subtree keeps its parent link
  // even while the parent still lies in the old folder.
  void PostEditOf(TMTable& t, bool keepsParent = false);
  // The work table positioned on key (Browse); EStoreError when missing.
  TMTable& Work(int64_t key);
  // Whether a tree operation handles key under the current selection (drops
  // it from the selection when a selected ancestor carries it).
  bool ShouldHandle(int64_t key);
  void DeleteOne(int64_t key, int64_t root);
  void DeleteTree(int64_t key);   // within a change
  void MoveTree(int64_t key, int64_t folder);
  void ExpandTree(int64_t key, bool expand, bool all);
  void SetShouldExpand(bool expand, bool all, const char* method);
  // After a change: the current record again, or where it was.
  void Resync(int64_t key);
  // The frame of a change of the current record (Delete, MoveToFolder,
  // SetParent, Expand, Collapse): skipped when a selected ancestor carries
  // it, one change with last of batch set, then back to the record.
  template <class F>
  void ChangeCurrent(const char* method, F&& change);
  // Runs change on each selected record whose ancestors are not selected
  // too (its subtree goes with it), as one change; the last one announced
  // ends the batch.
  void ChangeSelectedSubtrees(const std::function<void(int64_t)>& change);
  template <class F>
  void RunChange(F&& body, TStoreTransaction::TNesting nesting = TStoreTransaction::TNesting::Savepoint);
  // Whether a Flags value counts as unread for this set.
  bool UnreadIn(int64_t flags) const;

  // ---- notifications (DataSetNotify.cpp)
  // A record's place and unread state before or after a change.
  struct TRecordState {
    int64_t folder = 0, parent = 0, root = 0;
    bool unread = false;
  };
  // Sends a notification with the set's record type (unless suspended).
  void Send(TMDNotifyKind kind, int64_t folder, int64_t root, int64_t key, int64_t delta = 0);
  // What a stored edit of key sends: left and arrived (folder changed),
  // moved (parent changed) or changed, and the unread delta.
  void NotifyEdited(int64_t key, const TRecordState& before, const TRecordState& after);
  // What a new record sends: a reply arrives in its thread (mnkMoved) before
  // it is announced (mnkInserted); then its unread delta.
  void NotifyInserted(int64_t key, const TRecordState& state);
  // What a deleted record sends: mnkRemoved, its unread delta, and
  // OnRecKeyDeleted once the change has committed.
  void NotifyDeleted(int64_t key, const TRecordState& state);

  // ---- walking (DataSetWalk.cpp)
  // Moves the current cursor one way (the other when walking backwards) and
  // loads the record it lands on.
  // ahead: First and Next (go on forward past filtered records), or Last and Prior.
  void Walk(bool (TMCursor::*forward)(), bool (TMCursor::*backward)(), bool ahead);
  // Whether the record filter takes the current record (true without one).
  bool Accepted();

  std::unique_ptr<TMParentLinks> links_;
  std::unique_ptr<TMTable> table_, work_;
  std::unique_ptr<TMCursor> top_;
  std::vector<TValue> adopted_;  // a row taken from a cursor's page
  std::vector<std::string> rowColumns_;
  int pageRows_ = TMCursor::kPage;
  TDeclareFields declare_;
  std::vector<TMFieldDef> fieldDefs_;
  TFilterRecord onFilterRecord_;
  bool hasUnread_ = false, hasChildren_ = false;
  bool hasRecord_ = false;
  bool lastOfBatch_ = true;
  int suspended_ = 0;
  bool descending_ = false;
  bool sorted_ = false;
  std::optional<int64_t> rangeFolder_, rangeParent_;
  std::optional<TMRange> customRange_;  // set by SetRange(start, end), walked in customOrder_
  TMOrder customOrder_;
  std::vector<int64_t> selection_;
  // The edit snapshot taken by Edit: folder, parent key, root key, unread.
  TRecordState snapshot_;
};

}  // namespace velmor
