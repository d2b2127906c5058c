// TMDataSet: changes. Each is one write transaction of the data thread
// (RunChange); what it sends is decided in DataSetNotify.cpp from the record
// as stored before and after the write.
#include "store/DataSet.h"

#include "store/FieldNames.h"
#include "store/SortKeys.h"
#include "store/StoreFolders.h"

#include <algorithm>

namespace velmor {

namespace {

// Returns the position of the named column in t; the IntOf helpers index with it directly, so they
// expect the column to exist.
int Col(const TMTable& t, const char* name) { return t.ColumnIndex(name); }

// Reads an integer from a row held apart from the table's current values, such as SavedValues or
// the stored row that PostMerged returns.
int64_t IntOf(const TMTable& t, const std::vector<TValue>& row, const char* name) {
  return row[static_cast<size_t>(Col(t, name))].AsInt();
}

int64_t IntOf(const TMTable& t, const char* name) { return t.Value(Col(t, name)).AsInt(); }

// The sort key of a top-level record of t for the column its folder is
// sorted by.
TValue TopSortKey(TMDataThread& thread, TMTable& t, int64_t folder) {
  // Uses the sort column the data thread has stored for the folder, so a top-level record's
  // AddSorter matches what RecomputeSortKeys writes for that folder.
  return TValue::Blob(SortKeyBytes(RecordSortKey(t, thread.StoredSortOrder(folder))));
}

}  // namespace

// A record counts as unread only when the set counts unread and the Unread bit of Flags is set, so
// sets that do not count unread always compute zero deltas.
bool TMDataSet::UnreadIn(int64_t flags) const { return CountsUnread() && flagbit::IsSet(flags, flagbit::Unread); }

bool TMDataSet::ShouldHandle(int64_t key) {
  // A flat set, an empty selection, or a selection made of exactly this key always handles it;
  // otherwise the ancestors are climbed, and a selected ancestor takes the key out of the
  // selection because that ancestor's subtree change will carry it.
  if (!IsTree() || selection_.empty() || (selection_.size() == 1 && selection_[0] == key)) return true;
  if (!Links().AnyAncestor(key, "ShouldHandle", [&](int64_t p) { return IsSelected(p); })) return true;
  RemoveSelected(key);
  return false;
}

TMTable& TMDataSet::Work(int64_t key) {
  TMTable& w = *work_;
  // A work table left in Edit or Insert by an earlier step is cancelled first, so Locate starts
  // from Browse.
  if (w.State() != TMTable::TState::Browse) w.Cancel();
  if (!w.Locate(key)) throw EStoreError("The record is gone", "Work");
  return w;
}

template <class F>
void TMDataSet::RunChange(F&& body, TStoreTransaction::TNesting nesting) {
  // Dropped before the transaction opens, so no later walk serves rows read before the write.
  DropPages();  // rows read ahead may change now
  TMDataThread::TMChange change(*DataThread(), nesting);
  // If body throws, Commit is never reached.
  body();
  change.Commit();
}

void TMDataSet::Insert() {
  TMTable& t = Table();
  // Any pending edit or insert of the table is cancelled. The record then starts at the top level
  // of the set's folder (a negative folder becomes 0) with Flags 0, so the columns the cursors
  // order by are not null.
  if (t.State() != TMTable::TState::Browse) t.Cancel();
  t.Insert();
  t.SetValue(Col(t, fld::RecType), TValue::Int(RecType()));
  t.SetValue(Col(t, fld::ParentKey), TValue::Int(0));
  t.SetValue(Col(t, fld::Folder), TValue::Int(std::max<int64_t>(GetFolder(), 0)));
  t.SetValue(Col(t, fld::Flags), TValue::Int(0));
}

void TMDataSet::Edit() {
  TMTable& t = Table();
  if (!hasRecord_) throw EStoreError("There is no current record to edit", "Edit");
  snapshot_.folder = RecordFolderKey();
  snapshot_.parent = RecordParentKey();
  // The snapshot is taken before t.Edit, while the record still holds its stored values.
  snapshot_.root = Links().RootOf(GetRecKey());
  snapshot_.unread = CountsUnread() && FieldByName(fld::Unread).AsBoolean();
  t.Edit();
}

void TMDataSet::Cancel() {
  if (table_) table_->Cancel();
}

void TMDataSet::PostEditOf(TMTable& t, bool keepsParent) {
  // An edit that changed nothing is cancelled and sends nothing.
  if (!t.Modified()) {
    t.Cancel();
    return;
  }
  const int64_t key = t.RecKey();
  const int64_t newParent = IntOf(t, fld::ParentKey);
  const int64_t newFolder = IntOf(t, fld::Folder);
  const int64_t savedParent = IntOf(t, t.SavedValues(), fld::ParentKey);
  const int64_t savedFolder = IntOf(t, t.SavedValues(), fld::Folder);
  // The parent is checked when it changed, or when the folder changed unless keepsParent is set.
  // MoveTree posts descendants before their ancestors, so a child's parent still lies in the old
  // folder at that moment and would be refused as being in another folder.
  if (newParent != savedParent || (newFolder != savedFolder && !keepsParent))
    Links().ValidateParent(key, newParent, newFolder);
  // Each post of a top-level record recomputes its AddSorter for its folder's sort column; a reply
  // keeps the one it has.
  if (newParent == 0) t.SetValue(Col(t, fld::AddSorter), TopSortKey(*DataThread(), t, newFolder));
  bool changed = false;
  // When changed is false the merged values already matched the stored row, so no notification is
  // sent.
  const std::vector<TValue> stored = t.PostMerged(&changed);
  if (!changed) return;
  // The before state comes from the row as stored just before the write, not from SavedValues, so
  // a change made by another connection since Edit is not counted twice.
  TRecordState before{IntOf(t, stored, fld::Folder), IntOf(t, stored, fld::ParentKey), 0,
                      UnreadIn(IntOf(t, stored, fld::Flags))};
  TRecordState after{IntOf(t, fld::Folder), IntOf(t, fld::ParentKey), 0, UnreadIn(IntOf(t, fld::Flags))};
  // The ancestors did not change with this write, so the chains give the
  // roots before and after it.
  before.root = before.parent == 0 ? key : Links().RootOf(before.parent);
  // For example, a reply whose parent 12 has the chain 12 to 5 to top level gets root 5; a
  // top-level record is its own root.
  after.root = after.parent == 0 ? key : Links().RootOf(after.parent);
  NotifyEdited(key, before, after);
}

void TMDataSet::Post() {
  TMTable& t = Table();
  if (t.State() == TMTable::TState::Edit) {
    const int64_t key = t.RecKey();
    lastOfBatch_ = true;
    if (!t.Modified()) {
      t.Cancel();
      return;
    }
    // One write (the merged row): joins an enclosing change.
    RunChange([&] { PostEditOf(t); }, TStoreTransaction::TNesting::Join);
    Resync(key);
    return;
  }
  t.CheckEditing("Post");
  // A new record.
  auto fillNull = [&](const char* column, TValue value) {
    int c = Col(t, column);
    if (c >= 0 && t.Value(c).IsNull()) t.SetValue(c, std::move(value));
  };
  fillNull(fld::Flags, TValue::Int(0));
  fillNull(fld::ParentKey, TValue::Int(0));
  fillNull(fld::Folder, TValue::Int(0));
  // Mail is ordered by CreateDateTime and Support by SortOrder, so only that file's order column
  // is filled.
  if (File() == TStoreFile::Mail)
    fillNull(fld::CreateDateTime, TValue::Real(0));
  else
    fillNull(fld::SortOrder, TValue::Int(0));
  TRecordState state{IntOf(t, fld::Folder), IntOf(t, fld::ParentKey), 0, UnreadIn(IntOf(t, fld::Flags))};
  int64_t key = 0;
  lastOfBatch_ = true;
  RunChange([&] {
    // Key 0 skips the check that the parent lies below the record, since a new record has no
    // descendants; the parent must still exist in the same folder.
    Links().ValidateParent(0, state.parent, state.folder);
    if (state.parent == 0)
      t.SetValue(Col(t, fld::AddSorter), TopSortKey(*DataThread(), t, state.folder));
    else
      fillNull(fld::AddSorter, TValue::Blob(SortKeyBytes(NewSortKey())));
    t.Post();
    key = t.RecKey();
    // The root can only be set after Post, because a top-level record is its own root and its key
    // exists only then.
    state.root = state.parent == 0 ? key : Links().RootOf(state.parent);
    NotifyInserted(key, state);
  }, TStoreTransaction::TNesting::Join);  // one write (the INSERT)
  Resync(key);
}

void TMDataSet::DeleteOne(int64_t key, int64_t root) {
  TMTable& w = Work(key);
  // The state is read from the stored row before the delete; the root is passed in because
  // DeleteTree computes it once, before any row of the thread is gone.
  const TRecordState state{IntOf(w, fld::Folder), IntOf(w, fld::ParentKey), root, UnreadIn(IntOf(w, fld::Flags))};
  RemoveSelected(key);
  NotifyDeleted(key, state);
  w.Delete();  // the table deletes a mail's attachments with it
}

void TMDataSet::DeleteTree(int64_t key) {
  const int64_t root = Links().RootOf(key);
  const bool last = lastOfBatch_;
  // While the descendants are deleted lastOfBatch_ is false, so only the record itself, deleted
  // last, can end the batch.
  lastOfBatch_ = false;
  if (IsTree()) Links().ForEachBelow(key, "Delete", [&](int64_t c) { DeleteOne(c, root); });
  lastOfBatch_ = last;
  DeleteOne(key, root);
}

void TMDataSet::MoveTree(int64_t key, int64_t folder) {
  const bool last = lastOfBatch_;
  lastOfBatch_ = false;
  if (IsTree())
    Links().ForEachBelow(key, "MoveToFolder", [&](int64_t c) {
      RemoveSelected(c);
      TMTable& w = Work(c);
      w.Edit();
      w.SetValue(Col(w, fld::Folder), TValue::Int(folder));
      PostEditOf(w, true);
    });
  lastOfBatch_ = last;
  TMTable& w = Work(key);
  w.Edit();
  w.SetValue(Col(w, fld::Folder), TValue::Int(folder));
  // The moved record becomes top level in the new folder, so PostEditOf has no parent to check and
  // gives it a fresh AddSorter there.
  w.SetValue(Col(w, fld::ParentKey), TValue::Int(0));
  PostEditOf(w);
}

void TMDataSet::ExpandTree(int64_t key, bool expand, bool all) {
  auto setBit = [&](int64_t k) {
    TMTable& w = Work(k);
    const int64_t flags = IntOf(w, fld::Flags);
    const int64_t want = flagbit::With(flags, flagbit::ShouldExpand, expand);
    // Records whose ShouldExpand bit already has the wanted value are neither written nor
    // announced.
    if (want == flags) return;
    w.Edit();
    w.SetValue(Col(w, fld::Flags), TValue::Int(want));
    PostEditOf(w);
  };
  if (!all || !IsTree()) {
    setBit(key);
    return;
  }
  // With all on a tree, the whole thread is changed, starting from the root of key rather than
  // from key.
  const int64_t top = Links().RootOf(key);
  const bool last = lastOfBatch_;
  lastOfBatch_ = false;
  Links().ForEachBelow(top, expand ? "Expand" : "Collapse", setBit);
  lastOfBatch_ = last;
  setBit(top);
}

template <class F>
void TMDataSet::ChangeCurrent(const char* method, F&& change) {
  if (!hasRecord_) throw EStoreError("There is no current record", method);
  // Any pending edit of the current record is cancelled, so the change starts from the stored
  // record.
  Table().Cancel();
  const int64_t key = GetRecKey();
  if (!ShouldHandle(key)) return;
  RemoveSelected(key);
  lastOfBatch_ = true;
  RunChange([&] { change(key); });
  Resync(key);
}

void TMDataSet::Delete() {
  ChangeCurrent("Delete", [&](int64_t key) { DeleteTree(key); });
}

void TMDataSet::MoveToTrash() {
  if (!hasRecord_) throw EStoreError("There is no current record to delete", "MoveToTrash");
  // The bin belongs to the record's own folder, which in a view can differ from the folder the set
  // is bound to.
  MoveToFolder(GetTrashCan(Db(), RecordFolderKey()));
}

void TMDataSet::MoveToFolder(int64_t folder) {
  ChangeCurrent("MoveToFolder", [&](int64_t key) { MoveTree(key, folder); });
}

void TMDataSet::SetParent(int64_t parent) {
  ChangeCurrent("SetParent", [&](int64_t key) {
    // The descendants follow the record because they point to it.
    if (IsTree()) Links().ForEachBelow(key, "SetParent", [&](int64_t c) { RemoveSelected(c); });
    TMTable& w = Work(key);
    w.Edit();
    w.SetValue(Col(w, fld::ParentKey), TValue::Int(parent));
    PostEditOf(w);
  });
}

void TMDataSet::Expand(bool all) { SetShouldExpand(true, all, "Expand"); }

void TMDataSet::Collapse(bool all) { SetShouldExpand(false, all, "Collapse"); }

void TMDataSet::SetShouldExpand(bool expand, bool all, const char* method) {
  ChangeCurrent(method, [&](int64_t key) { ExpandTree(key, expand, all); });
}

void TMDataSet::DeleteSelected() {
  ChangeSelectedSubtrees([&](int64_t key) { DeleteTree(key); });
}

void TMDataSet::MoveSelectedToFolder(int64_t folder) {
  ChangeSelectedSubtrees([&](int64_t key) { MoveTree(key, folder); });
}

void TMDataSet::ChangeSelectedSubtrees(const std::function<void(int64_t)>& change) {
  Table().Cancel();
  std::vector<int64_t> plan;
  // The loop runs over a copy because ShouldHandle removes entries from selection_. A ParentOf of
  // -1 means the key is no longer in the store, so it is left out.
  for (int64_t k : std::vector<int64_t>(selection_))
    if (Links().ParentOf(k) >= 0 && ShouldHandle(k)) plan.push_back(k);
  if (plan.empty()) return;
  RunChange([&] {
    for (size_t i = 0; i < plan.size(); ++i) {
      // Checked again inside the transaction, because an earlier change of this plan may already
      // have removed the key.
      if (Links().ParentOf(plan[i]) < 0) continue;  // went with an earlier subtree
      RemoveSelected(plan[i]);
      lastOfBatch_ = i + 1 == plan.size();
      change(plan[i]);
    }
  });
  lastOfBatch_ = true;
  // The current record is cleared rather than resynced, since many records may have changed.
  ClearCurrent();
}

void TMDataSet::Resync(int64_t key) {
  // The table holds the record as it was just written and read back: only
  // the cursors need to find it.
  TMTable& t = Table();
  // Fast path: the table still holds the record just written in Browse, so only the cursors are
  // positioned. A record the filter rejects falls through and the walk moves past it.
  if (t.State() == TMTable::TState::Browse && t.HasRecord() && t.RecKey() == key && SeekKey(key)) {
    hasRecord_ = true;
    if (Accepted()) return;
  } else if (Locate(key)) {
    return;
  }
  // The record left the set: go on from where it was.
  TMCursor& c = CurrentCursor();
  // Steps once in the walk's direction from where the cursor stands; when there is no further
  // record, the set has no current record.
  if (Backwards() ? c.IndexPrior() : c.IndexNext()) LoadCurrent(c.Key()); else hasRecord_ = false;
}

void TMDataSet::FlushBuffers() {
  // Every commit is durable in the WAL; a checkpoint writes it into the file.
  Db().Exec("PRAGMA main.wal_checkpoint(PASSIVE);");
}

void TMDataSet::RecomputeSortKeys(int column, const std::function<void(int64_t)>& progress) {
  // The keys of the folder's top-level records (ParentKey 0) are collected first and then
  // rewritten one by one. w.Post is used instead of PostEditOf, so there is no merge and no
  // notification, and progress receives the running count 1, 2, 3 and so on.
  TMCursor keys(Db(), File());
  TMRange r;
  r.recType = RecType();
  r.folder = GetFolder();
  r.parent = TMRange::TParent::Equal;
  r.parentKey = 0;
  keys.SetRange(r);
  keys.SetOrder(NaturalOrder(true, true));
  TMDataThread::TMChange change(*DataThread());
  int64_t done = 0;
  for (int64_t k : keys.Keys()) {
    TMTable& w = Work(k);
    w.Edit();
    w.SetValue(Col(w, fld::AddSorter), TValue::Blob(SortKeyBytes(RecordSortKey(w, column))));
    w.Post();
    if (progress) progress(++done);
  }
  change.Commit();
}

}  // namespace velmor
