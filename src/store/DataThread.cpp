/*
 * Runs one store connection for whichever thread activates it: activation opens the database, the
 * folder table and OnOpenTables; deactivation turns every attached gate off, runs OnCloseTables
 * and closes both. Any failure is passed on only after all of these have run. Notify and
 * AfterCommit share pending_, actions_ and changeDepth_ with TMChange: during a change, records
 * and actions are queued. A rollback trims the queues back to the change's marks, and the
 * outermost commit posts them as one batch to the center and then runs the actions. The sort
 * methods keep each folder's sort settings, or process memory for folder -1.
 */
#include "store/DataThread.h"

#include "store/DataSet.h"
#include "store/FolderCounters.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/SortKeys.h"
#include "store/FieldNames.h"

#include <exception>
#include <algorithm>

namespace velmor {

TMDataThread::TMDataThread(TMDataCenter& center, std::string name)
    : center_(center), name_(std::move(name)), number_(center.RegisterThread(this)) {}

// Failures while closing are swallowed. The gates are walked through a copy so the loop is
// unaffected if detaching one changes gates_.
TMDataThread::~TMDataThread() {
  try {
    if (Active()) SetActive(false);
  } catch (...) {
    // Closing on destruction cannot report; the connection is dropped anyway.
  }
  for (TMDataGate* g : std::vector<TMDataGate*>(gates_)) g->SetDataThread(nullptr);
  center_.UnregisterThread(this);
}

// Only the first run of y or Y counts: four or more are kept, and a shorter run becomes lowercase
// yyyy. Example: dd.mm.yy has a run of length 2 at 6..8, giving dd.mm.yyyy; a format without y
// comes back unchanged.
std::string TMDataThread::WidenYearFormat(const std::string& format) {
  auto isY = [](char c) { return c == 'y' || c == 'Y'; };
  size_t start = 0;
  while (start < format.size() && !isY(format[start])) ++start;
  if (start == format.size()) return format;
  size_t end = start;
  while (end < format.size() && isY(format[end])) ++end;
  if (end - start >= 4) return format;
  return format.substr(0, start) + "yyyy" + format.substr(end);
}

void TMDataThread::SetDirectory(const std::string& dir) {
  if (Active()) throw EVelmor("DataThread is active", "The directory of an active data thread cannot change.",
                              "SetDirectory", name_);
  directory_ = dir;
}

void TMDataThread::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    if (!keys_) throw EVelmor("No password provider", "The data thread has no password provider.", "SetActive", name_);
    db_ = std::make_unique<TStoreDb>(directory_, *keys_);
    // If the folder table or OnOpenTables fails, the table and then the connection are dropped, so
    // Active() stays false and the error propagates.
    try {
      folders_ = std::make_unique<TMTable>(*db_, TStoreFile::Support, rtMailFolder, rtContactsFolder);
      DeclareFolderFields(*folders_, TFolderFieldSet::DataThread);
      folders_->OpenUnpositioned();
      if (OnOpenTables) OnOpenTables(*this);
    } catch (...) {
      folders_.reset();
      db_.reset();
      throw;
    }
    return;
  }
  // The connection is released however closing goes: a failure of a record
  // set or of OnCloseTables is passed on after every gate had its turn, so
  // the next activation (perhaps on another thread) opens a fresh connection.
  std::exception_ptr failure;
  for (TMDataGate* g : gates_) {
    try {
      g->SetActive(false);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  try {
    if (OnCloseTables) OnCloseTables(*this);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // Queued notifications and actions of unfinished changes go with the connection and the depth is
  // reset, so the next activation starts empty.
  folders_.reset();
  db_.reset();
  pending_.clear();
  actions_.clear();
  changeDepth_ = 0;
  if (failure) std::rethrow_exception(failure);
}

TStoreDb& TMDataThread::Db() const {
  if (!db_) throw EStoreError("The data thread " + name_ + " is not active", "Db");
  return *db_;
}

TMTable& TMDataThread::FolderTable() const {
  if (!folders_) throw EStoreError("The data thread " + name_ + " is not active", "FolderTable");
  return *folders_;
}

int TMDataThread::AddGate(TMDataGate* gate) {
  gates_.push_back(gate);
  return static_cast<int>(gates_.size()) - 1;
}

void TMDataThread::RemoveGate(TMDataGate* gate) { gates_.erase(std::remove(gates_.begin(), gates_.end(), gate), gates_.end()); }

void TMDataThread::Post(const TMDNotifyRec& rec) { center_.Notify(rec); }

void TMDataThread::Notify(const TMDNotifyRec& rec) {
  // Only stored folders (key above 0) have counters, so folder -1 and 0 are skipped. The counters
  // move before the record is queued, inside the running change.
  if (rec.kind == TMDNotifyKind::mnkUnread && rec.folder > 0) ApplyFolderUnreadDelta(Db(), rec.folder, rec.delta);
  if (changeDepth_ > 0)
    pending_.push_back(rec);
  else
    Post(rec);
}

void TMDataThread::AfterCommit(std::function<void()> action) {
  if (changeDepth_ > 0)
    actions_.push_back(std::move(action));
  else
    action();
}

void TMDataThread::Dispatch(const TMDNotifyRec& rec) {
  if (rec.kind == TMDNotifyKind::mnkUnread) {
    if (OnFolderUnreadChanged) OnFolderUnreadChanged(rec.folder, rec.delta);
    return;
  }
  // A list may detach a set while it follows a notification: walk a copy.
  for (TMDataGate* g : std::vector<TMDataGate*>(gates_))
    if (g->RecType() == rec.recType) g->Notification(rec);
}

// The marks are taken first, and the depth rises only after the transaction has opened, so a
// failing begin leaves the thread unchanged.
TMDataThread::TMChange::TMChange(TMDataThread& thread, TNesting nesting)
    : thread_(thread), notifyMark_(thread.pending_.size()), actionMark_(thread.actions_.size()) {
  transaction_.emplace(thread.Db(), nesting);
  ++thread_.changeDepth_;
}

TMDataThread::TMChange::~TMChange() {
  if (done_) return;
  transaction_.reset();  // rolls back
  --thread_.changeDepth_;
  // Only what this change queued is dropped: with mark 3 and five pending records, the two newest
  // go. The min covers queues already shorter than the mark.
  thread_.pending_.resize(std::min(thread_.pending_.size(), notifyMark_));
  thread_.actions_.resize(std::min(thread_.actions_.size(), actionMark_));
}

void TMDataThread::TMChange::Commit() {
  if (done_) return;
  transaction_->Commit();
  done_ = true;
  // A nested commit only lowers the depth, and its records wait for the outermost commit. A
  // failing transaction commit leaves done_ false, so the destructor rolls back.
  if (--thread_.changeDepth_ > 0) return;
  TMNotifyBatch batch(&thread_.center_);
  for (const TMDNotifyRec& rec : thread_.pending_) batch.Add(rec);
  thread_.pending_.clear();
  batch.Commit();
  // The actions are moved out before they run, so an action that commits a change of its own finds
  // an empty list and does not rerun these.
  std::vector<std::function<void()>> actions;
  actions.swap(thread_.actions_);
  for (auto& a : actions) a();
}

// ---- sorting

bool TMDataThread::LocateFolder(int64_t folderKey) {
  TMTable& f = FolderTable();
  if (f.State() != TMTable::TState::Browse) f.Cancel();
  return f.Locate(folderKey);
}

std::optional<TMDataThread::TSortOrder> TMDataThread::ReadFolderSortOrder(int64_t folderKey) {
  // Folder -1 is answered from memory without touching the table; a missing folder yields nothing.
  if (folderKey == kRecentlyReceivedFolder) return TSortOrder{rrSort_.column, rrSort_.descending, rrStoredSort_};
  if (!LocateFolder(folderKey)) return std::nullopt;
  TMTable& f = FolderTable();
  return TSortOrder{static_cast<int>(f.FieldByName(fld::SortOrder).AsInteger()), f.FieldByName(fld::SortDesc).AsBoolean(),
                    static_cast<int>(f.FieldByName(fld::StoredSortOrder).AsInteger())};
}

TMDataThread::TSortOrder TMDataThread::GetFolderSortOrder(int64_t folderKey) {
  return ReadFolderSortOrder(folderKey).value_or(TSortOrder{});
}

int TMDataThread::StoredSortOrder(int64_t folderKey) {
  if (folderKey == kRecentlyReceivedFolder) return rrStoredSort_;
  if (!LocateFolder(folderKey)) return 0;
  return static_cast<int>(FolderTable().FieldByName(fld::StoredSortOrder).AsInteger());
}

void TMDataThread::ComputeSortKey(TMDataSet& set, int column) {
  set.SetSortKey(SortKeyBytes(RecordSortKey(set.Table(), column)));
}

void TMDataThread::UpdateSortKey(TMDataSet& set, int64_t folderKey) { ComputeSortKey(set, StoredSortOrder(folderKey)); }

void TMDataThread::SetFolderSortOrder(TMDataSet& set, int column, bool descending, std::optional<TSortOrder> read) {
  const int64_t f = set.GetFolder();
  // TResume resumes notifications on every exit, including the early return and exceptions.
  // Resuming at depth 0 reapplies ranges and refreshes links.
  set.SuspendNotifications(true);
  struct TResume {
    TMDataSet& s;
    ~TResume() { s.SuspendNotifications(false); }
  } resume{set};

  // The folder's settings are read once; a write merges into the record as
  // stored at that moment (PostMerged).
  if (!read) read = ReadFolderSortOrder(f);
  if (!read) return;  // no such folder
  TSortOrder now = *read;
  auto writeFolder = [&](int order, bool desc, std::optional<int> stored) {
    // The write is skipped when the column and direction match and stored is either not given or
    // equal. If the folder cannot be found, nothing is written and now keeps its old values.
    if (now.column == order && now.descending == desc && (!stored || now.stored == *stored)) return;  // nothing to store
    if (f == kRecentlyReceivedFolder) {
      rrSort_ = {order, desc};
      if (stored) rrStoredSort_ = *stored;
    } else {
      TMTable& t = FolderTable();
      if (t.State() != TMTable::TState::Browse) t.Cancel();
      if (t.RecKey() != f && !LocateFolder(f)) return;
      TMChange change(*this);
      t.Edit();
      t.FieldByName(fld::SortOrder).SetAsInteger(order);
      t.FieldByName(fld::SortDesc).SetAsBoolean(desc);
      if (stored) t.FieldByName(fld::StoredSortOrder).SetAsInteger(*stored);
      t.PostMerged();
      change.Commit();
    }
    now = {order, desc, stored ? *stored : now.stored};
  };

  // Column 0 needs no keys, and a column equal to the stored one reuses the AddSorter keys already
  // made. Any other column is first recorded as stored, then every key is recomputed in natural
  // order. Example: with stored 3, column 3 only switches; column 5 stores 5 and recomputes.
  if (column == 0) {
    set.UseSortedOrder(false, descending);
  } else if (now.stored == column) {
    set.UseSortedOrder(true, descending);
  } else {
    try {
      writeFolder(now.column, now.descending, column);
      set.UseSortedOrder(false, false);
      const int64_t total = set.TopCount();
      if (OnActionStart) OnActionStart(*this, "Sorting data", total);
      set.RecomputeSortKeys(column, [&](int64_t done) {
        bool canceled = false;
        if (OnActionProgress) OnActionProgress(*this, done, canceled);
        if (canceled) throw EVelmor("Sorting cancelled", "The folder was not sorted.", "SetFolderSortOrder", name_);
      });
      if (OnActionEnd) OnActionEnd(*this);
      set.UseSortedOrder(true, descending);
    } catch (...) {
      if (OnActionEnd) OnActionEnd(*this);
      try {
        writeFolder(0, false, 0);
      } catch (...) {
      }
      set.UseSortedOrder(false, false);
      throw;
    }
  }
  // Finally the chosen column and direction are written, keeping the stored column.
  writeFolder(column, descending, std::nullopt);
}

}  // namespace velmor
