#include "store/DataSet.h"

#include "store/PackedFields.h"
#include "store/SortKeys.h"
#include "store/StoreFolders.h"
#include "store/StoreSchema.h"

#include <algorithm>

namespace velmor {

namespace {

constexpr int kUnreadBit = 7;
constexpr int kExpandBit = 5;
// Deeper than any real thread: a longer chain is a loop.
constexpr int kMaxDepth = 100000;

int Col(const TMTable& t, const char* name) { return t.ColumnIndex(name); }

int64_t IntOf(const TMTable& t, const std::vector<TValue>& row, const char* name) {
  return row[static_cast<size_t>(Col(t, name))].AsInt();
}

}  // namespace

TMDataSet::TMDataSet(std::string name) : TMDataGate(std::move(name)) {}

TMDataSet::~TMDataSet() = default;

TStoreFile TMDataSet::File() const {
  return TableType() == TMTableType::mttSupport ? TStoreFile::Support : TStoreFile::Mail;
}

TStoreDb& TMDataSet::Db() const {
  if (!DataThread()) throw EStoreError("The record set " + Name() + " has no data thread", "Db");
  return DataThread()->Db();
}

void TMDataSet::SetActive(bool active) {
  if (active == GetActive()) return;
  if (!active) {
    parentStmt_.reset();
    childrenStmt_.reset();
    folderStmt_.reset();
    top_.reset();
    work_.reset();
    table_.reset();
    hasRecord_ = false;
    return;
  }
  TStoreDb& db = Db();
  table_ = std::make_unique<TMTable>(db, File(), RecType(), RecType());
  work_ = std::make_unique<TMTable>(db, File(), RecType(), RecType());
  for (TMTable* t : {table_.get(), work_.get()}) {
    if (declare_) declare_(*t);
    for (const TMFieldDef& d : fieldDefs_) DeclareField(*t, d);
  }
  table_->OpenUnpositioned();
  work_->OpenUnpositioned();
  top_ = std::make_unique<TMCursor>(db, File());
  ApplyRanges();
}

void TMDataSet::AddFieldDef(const TMFieldDef& def) {
  fieldDefs_.push_back(def);
  if (table_) DeclareField(*table_, def);
  if (work_) DeclareField(*work_, def);
}

TMOrder TMDataSet::NaturalOrder(bool withFolder, bool withParent) const {
  TMOrder o;
  o.descending = true;
  if (!withFolder) o.columns.push_back("Folder");
  if (!withParent) o.columns.push_back("ParentKey");
  o.columns.push_back(File() == TStoreFile::Mail ? "CreateDateTime" : "SortOrder");
  o.columns.push_back("RecKey");
  return o;
}

TMOrder TMDataSet::IndexOrder() const { return NaturalOrder(false, false); }

void TMDataSet::SetRange(const std::vector<TValue>& start, const std::vector<TValue>& end) {
  const TMOrder order = IndexOrder();
  TMRange r;
  r.recType = RecType();
  r.bounded = order.columns;
  r.from = start;
  r.to = end;
  if (r.from.size() > r.bounded.size() || r.to.size() > r.bounded.size())
    throw EStoreError("The range has more values than the index has fields", "SetRange");
  customRange_ = r;
  customOrder_ = order;
  if (!GetActive()) return;
  ApplyRanges();
  First();
}

void TMDataSet::ApplyRanges() {
  if (customRange_) {
    top_->SetRange(*customRange_);
    top_->SetOrder(customOrder_);
    ClearCurrent();
    return;
  }
  TMRange r;
  r.recType = RecType();
  r.folder = rangeFolder_;
  if (rangeParent_) {
    r.parent = TMRange::TParent::Equal;
    r.parentKey = *rangeParent_;
  }
  top_->SetRange(r);
  top_->SetOrder(NaturalOrder(rangeFolder_.has_value(), rangeParent_.has_value()));
  ClearCurrent();
}

void TMDataSet::ApplyRecTypeRange() { SetRange(std::nullopt, std::nullopt); }

void TMDataSet::SetRange(std::optional<int64_t> folder, std::optional<int64_t> parent) {
  customRange_.reset();
  rangeFolder_ = folder;
  rangeParent_ = parent;
  if (GetActive()) ApplyRanges();
}

TMTable& TMDataSet::Table() const {
  if (!table_) throw EStoreError("The record set " + Name() + " is not active", "Table");
  return *table_;
}

TAField& TMDataSet::FieldByName(const std::string& name) { return Table().FieldByName(name); }

bool TMDataSet::LoadCurrent(int64_t key) {
  TMTable& t = Table();
  if (t.State() != TMTable::TState::Browse) t.Cancel();
  TMCursor& c = CurrentCursor();
  if (c.HasRow() && c.Key() == key && c.TakeRow(adopted_)) {
    t.Adopt(key, std::move(adopted_));
    hasRecord_ = true;
    return true;
  }
  hasRecord_ = t.Locate(key);
  return hasRecord_;
}

void TMDataSet::DropPages() {
  if (top_) top_->DropPage();
}

void TMDataSet::ClearCurrent() {
  hasRecord_ = false;
  if (table_) {
    if (table_->State() != TMTable::TState::Browse) table_->Cancel();
    table_->OpenUnpositioned();
  }
}

int64_t TMDataSet::GetRecKey() const {
  return Table().State() == TMTable::TState::Insert ? 0 : (hasRecord_ ? Table().RecKey() : 0);
}
int64_t TMDataSet::RecordFolderKey() const { return Table().Value(Col(Table(), "Folder")).AsInt(); }
int64_t TMDataSet::RecordParentKey() const { return Table().Value(Col(Table(), "ParentKey")).AsInt(); }
int64_t TMDataSet::GetFolderKey() const { return RecordFolderKey(); }
int64_t TMDataSet::GetParentKey() const { return RecordParentKey(); }
int64_t TMDataSet::GetRootKey() { return hasRecord_ ? GetRecKey() : 0; }
std::string TMDataSet::GetSortKey() const { return Table().Value(Col(Table(), "AddSorter")).Bytes(); }
void TMDataSet::SetSortKey(const std::string& key) { Table().SetValue(Col(Table(), "AddSorter"), TValue::Blob(key)); }
void TMDataSet::SetFolderKey(int64_t folder) { Table().SetValue(Col(Table(), "Folder"), TValue::Int(folder)); }
void TMDataSet::SetParentKey(int64_t parent) { Table().SetValue(Col(Table(), "ParentKey"), TValue::Int(parent)); }
bool TMDataSet::IsModified() const { return Table().Modified(); }

// ---- walking

bool TMDataSet::IsEof() {
  TMCursor& c = CurrentCursor();
  return !c.HasRow() && !(Backwards() ? c.AtEnd() : c.AtStart());
}

bool TMDataSet::IsBof() {
  TMCursor& c = CurrentCursor();
  return !c.HasRow() && (Backwards() ? c.AtEnd() : c.AtStart());
}

void TMDataSet::Walk(bool (TMCursor::*forward)(), bool (TMCursor::*backward)(), bool ahead) {
  TMCursor& c = CurrentCursor();
  const bool back = Backwards();
  // Records the filter rejects are passed over in the walking direction.
  bool (TMCursor::*onward)() = ahead != back ? &TMCursor::IndexNext : &TMCursor::IndexPrior;
  for (bool moved = (c.*(back ? backward : forward))(); moved; moved = (c.*onward)()) {
    if (LoadCurrent(c.Key()) && Accepted()) return;
  }
  hasRecord_ = false;
}

bool TMDataSet::Accepted() {
  if (!onFilterRecord_ || !hasRecord_) return true;
  bool accept = true;
  onFilterRecord_(*this, accept);
  return accept;
}

void TMDataSet::First() { Walk(&TMCursor::IndexFirst, &TMCursor::IndexLast, true); }
void TMDataSet::Last() { Walk(&TMCursor::IndexLast, &TMCursor::IndexFirst, false); }
void TMDataSet::Next() { Walk(&TMCursor::IndexNext, &TMCursor::IndexPrior, true); }
void TMDataSet::Prior() { Walk(&TMCursor::IndexPrior, &TMCursor::IndexNext, false); }

bool TMDataSet::SeekKey(int64_t key) { return top_->Seek(key); }

bool TMDataSet::Locate(int64_t key) { return SeekKey(key) && LoadCurrent(key) && Accepted(); }

int64_t TMDataSet::TotalCount() { return top_->Count(); }
int64_t TMDataSet::TopCount() { return top_->Count(); }

// ---- notifications

void TMDataSet::Send(TMDNotifyKind kind, int64_t folder, int64_t root, int64_t key, int64_t delta) {
  if (suspended_ > 0 && kind != TMDNotifyKind::mnkUnread) return;
  TMDNotifyRec rec;
  rec.kind = kind;
  rec.recType = static_cast<uint8_t>(RecType());
  rec.folder = static_cast<int32_t>(folder);
  rec.rootKey = static_cast<int32_t>(root);
  rec.recKey = static_cast<int32_t>(key);
  rec.lastOfBatch = lastOfBatch_;
  rec.selectionCount = static_cast<int32_t>(selection_.size());
  rec.delta = static_cast<int32_t>(delta);
  DataThread()->Notify(rec);
}

void TMDataSet::SuspendNotifications(bool suspend) {
  suspended_ += suspend ? 1 : -1;
  if (suspended_ < 0) suspended_ = 0;
  if (!suspend && suspended_ == 0 && GetActive()) {
    ApplyRanges();
    RefreshLinks();
  }
}

void TMDataSet::BeginUpdate() { SuspendNotifications(true); }
void TMDataSet::EndUpdate() { SuspendNotifications(false); }

// ---- tree helpers (flat sets use them for single records)

TStoreStatement& TMDataSet::Statement(std::unique_ptr<TStoreStatement>& slot, const char* sqlAfterTable,
                                      const char* columns) {
  if (!slot)
    slot = std::make_unique<TStoreStatement>(Db(), std::string("SELECT ") + columns + " FROM " +
                                                       StoreSchemaName(File()) + "." + StoreTableName(File()) +
                                                       sqlAfterTable);
  slot->Reset();
  return *slot;
}

int64_t TMDataSet::ParentOf(int64_t key) {
  TStoreStatement& st = Statement(parentStmt_, " WHERE rowid = ?1 AND RecType = ?2", "ParentKey");
  st.Bind(1, key).Bind(2, static_cast<int64_t>(RecType()));
  const int64_t p = !st.Step() ? -1 : st.IsNull(0) ? 0 : st.Int(0);
  st.Reset();
  return p;
}

int64_t TMDataSet::RootOf(int64_t key) {
  int64_t k = key;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    int64_t p = ParentOf(k);
    if (p < 0) throw ETreeOutOfSynch("GetRootKey", Name());
    if (p == 0) return k;
    k = p;
  }
  throw ETreeOutOfSynch("GetRootKey", Name());
}

std::vector<int64_t> TMDataSet::ChildrenOf(int64_t key) {
  TStoreStatement& st = Statement(childrenStmt_, " WHERE RecType = ?1 AND ParentKey = ?2 ORDER BY rowid", "rowid");
  st.Bind(1, static_cast<int64_t>(RecType())).Bind(2, key);
  std::vector<int64_t> keys;
  while (st.Step()) keys.push_back(st.Int(0));
  st.Reset();
  return keys;
}

bool TMDataSet::IsSelected(int64_t key) const {
  return std::find(selection_.begin(), selection_.end(), key) != selection_.end();
}

void TMDataSet::AddSelected(int64_t key) {
  if (!IsSelected(key)) selection_.push_back(key);
}

void TMDataSet::RemoveSelected(int64_t key) {
  selection_.erase(std::remove(selection_.begin(), selection_.end(), key), selection_.end());
}

bool TMDataSet::ShouldHandle(int64_t key) {
  if (!IsTree() || selection_.empty() || (selection_.size() == 1 && selection_[0] == key)) return true;
  int64_t k = key;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    int64_t p = ParentOf(k);
    if (p <= 0) return true;
    if (IsSelected(p)) {
      RemoveSelected(key);
      return false;
    }
    k = p;
  }
  throw ETreeOutOfSynch("ShouldHandle", Name());
}

void TMDataSet::ValidateParent(int64_t key, int64_t parent, int64_t folder) {
  if (parent == 0) return;
  auto refuse = [&](const std::string& why) {
    throw EVelmor("Cannot set the parent", why, "SetParent", Name(), false, 0, std::to_string(parent));
  };
  if (parent == key) refuse("A record cannot be its own parent.");
  TStoreStatement& st = Statement(folderStmt_, " WHERE rowid = ?1 AND RecType = ?2", "Folder");
  st.Bind(1, parent).Bind(2, static_cast<int64_t>(RecType()));
  const bool found = st.Step();
  const int64_t parentFolder = found ? st.Int(0) : 0;
  st.Reset();
  if (!found) refuse("The parent record does not exist.");
  if (parentFolder != folder) refuse("The parent record is in another folder.");
  if (key <= 0) return;
  // The new parent must not lie below the record: climb from the parent.
  int64_t k = parent;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    int64_t p = ParentOf(k);
    if (p == key) refuse("A record cannot be placed below one of its own replies.");
    if (p <= 0) return;
    k = p;
  }
  throw ETreeOutOfSynch("SetParent", Name());
}

TMTable& TMDataSet::Work(int64_t key) {
  TMTable& w = *work_;
  if (w.State() != TMTable::TState::Browse) w.Cancel();
  if (!w.Locate(key)) throw EStoreError("The record is gone", "Work");
  return w;
}

template <class F>
void TMDataSet::RunChange(F&& body, TStoreTransaction::TNesting nesting) {
  DropPages();  // rows read ahead may change now
  TMDataThread::TMChange change(*DataThread(), nesting);
  body();
  change.Commit();
}

// ---- changing

void TMDataSet::Insert() {
  TMTable& t = Table();
  if (t.State() != TMTable::TState::Browse) t.Cancel();
  t.Insert();
  t.SetValue(Col(t, "RecType"), TValue::Int(RecType()));
  t.SetValue(Col(t, "ParentKey"), TValue::Int(0));
  t.SetValue(Col(t, "Folder"), TValue::Int(std::max<int64_t>(GetFolder(), 0)));
  t.SetValue(Col(t, "Flags"), TValue::Int(0));
}

void TMDataSet::Edit() {
  TMTable& t = Table();
  if (!hasRecord_) throw EStoreError("There is no current record to edit", "Edit");
  snapshot_.folder = RecordFolderKey();
  snapshot_.parent = RecordParentKey();
  snapshot_.root = RootOf(GetRecKey());
  snapshot_.unread = CountsUnread() && FieldByName("Unread").AsBoolean();
  t.Edit();
}

void TMDataSet::Cancel() {
  if (table_) table_->Cancel();
}

void TMDataSet::PostEditOf(TMTable& t, bool keepsParent) {
  if (!t.Modified()) {
    t.Cancel();
    return;
  }
  const int64_t key = t.RecKey();
  const int64_t newParent = t.Value(Col(t, "ParentKey")).AsInt();
  const int64_t newFolder = t.Value(Col(t, "Folder")).AsInt();
  const int64_t savedParent = t.SavedValues()[static_cast<size_t>(Col(t, "ParentKey"))].AsInt();
  const int64_t savedFolder = t.SavedValues()[static_cast<size_t>(Col(t, "Folder"))].AsInt();
  if (newParent != savedParent || (newFolder != savedFolder && !keepsParent)) ValidateParent(key, newParent, newFolder);
  if (newParent == 0)
    t.SetValue(Col(t, "AddSorter"),
               TValue::Blob(SortKeyBytes(RecordSortKey(t, DataThread()->StoredSortOrder(newFolder)))));
  bool changed = false;
  const std::vector<TValue> before = t.PostMerged(&changed);
  const int64_t oldFolder = IntOf(t, before, "Folder");
  const int64_t oldParent = IntOf(t, before, "ParentKey");
  const bool oldUnread = CountsUnread() && (IntOf(t, before, "Flags") >> kUnreadBit & 1);
  const int64_t folder = t.Value(Col(t, "Folder")).AsInt();
  const int64_t parent = t.Value(Col(t, "ParentKey")).AsInt();
  const bool unread = CountsUnread() && (t.Value(Col(t, "Flags")).AsInt() >> kUnreadBit & 1);
  if (!changed) return;
  // The ancestors did not change with this write, so the chains give the
  // roots before and after it.
  const int64_t oldRoot = oldParent == 0 ? key : RootOf(oldParent);
  const int64_t newRoot = parent == 0 ? key : RootOf(parent);
  if (folder != oldFolder) {
    Send(TMDNotifyKind::mnkRemoved, oldFolder, oldRoot, key);
    if (oldUnread) Send(TMDNotifyKind::mnkUnread, oldFolder, 0, key, -1);
    Send(TMDNotifyKind::mnkInserted, folder, 0, key);
    if (unread) Send(TMDNotifyKind::mnkUnread, folder, 0, key, +1);
    return;
  }
  if (parent != oldParent)
    Send(TMDNotifyKind::mnkMoved, folder, newRoot, key, oldRoot);
  else
    Send(TMDNotifyKind::mnkChanged, folder, oldRoot, key);
  if (unread != oldUnread) Send(TMDNotifyKind::mnkUnread, folder, 0, key, unread ? +1 : -1);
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
  fillNull("Flags", TValue::Int(0));
  fillNull("ParentKey", TValue::Int(0));
  fillNull("Folder", TValue::Int(0));
  fillNull(File() == TStoreFile::Mail ? "CreateDateTime" : "SortOrder",
           File() == TStoreFile::Mail ? TValue::Real(0) : TValue::Int(0));
  const int64_t parent = t.Value(Col(t, "ParentKey")).AsInt();
  const int64_t folder = t.Value(Col(t, "Folder")).AsInt();
  const bool unread = CountsUnread() && (t.Value(Col(t, "Flags")).AsInt() >> kUnreadBit & 1);
  int64_t key = 0;
  lastOfBatch_ = true;
  RunChange([&] {
    ValidateParent(0, parent, folder);
    if (parent == 0)
      t.SetValue(Col(t, "AddSorter"),
                 TValue::Blob(SortKeyBytes(RecordSortKey(t, DataThread()->StoredSortOrder(folder)))));
    else
      fillNull("AddSorter", TValue::Blob(SortKeyBytes(NewSortKey())));
    t.Post();
    key = t.RecKey();
    const int64_t root = parent == 0 ? key : RootOf(parent);
    // A reply is stored as if posted top-level first and then placed below
    // its parent: it arrives in its thread (kind 5) before it is announced.
    if (parent != 0) Send(TMDNotifyKind::mnkMoved, folder, root, key, key);
    Send(TMDNotifyKind::mnkInserted, folder, root, key);
    if (unread) Send(TMDNotifyKind::mnkUnread, folder, 0, key, +1);
  }, TStoreTransaction::TNesting::Join);  // one write (the INSERT)
  Resync(key);
}

void TMDataSet::DeleteOne(int64_t key, int64_t root) {
  TMTable& w = Work(key);
  const int64_t folder = w.Value(Col(w, "Folder")).AsInt();
  const bool unread = CountsUnread() && (w.Value(Col(w, "Flags")).AsInt() >> kUnreadBit & 1);
  RemoveSelected(key);
  Send(TMDNotifyKind::mnkRemoved, folder, root, key);
  if (unread) Send(TMDNotifyKind::mnkUnread, folder, 0, key, -1);
  DataThread()->AfterCommit([this, key] {
    if (OnRecKeyDeleted) OnRecKeyDeleted(key);
  });
  w.Delete();  // the table deletes a mail's attachments with it
}

void TMDataSet::ForEachBelow(int64_t key, const char* method, const std::function<void(int64_t)>& fn) {
  // Descendants go before their ancestors: for each record, first the
  // subtrees below each of its children, then the children themselves. An
  // explicit stack keeps a deep thread from exhausting the call stack.
  std::set<int64_t> seen{key};
  auto childrenChecked = [&](int64_t k) {
    std::vector<int64_t> kids = ChildrenOf(k);
    for (int64_t c : kids)
      if (!seen.insert(c).second) throw ETreeOutOfSynch(method, Name());
    return kids;
  };
  struct TFrame {
    std::vector<int64_t> kids;
    size_t next = 0;
  };
  std::vector<TFrame> stack;
  stack.push_back({childrenChecked(key)});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.next < top.kids.size()) {
      const int64_t child = top.kids[top.next++];
      stack.push_back({childrenChecked(child)});
      continue;
    }
    const std::vector<int64_t> kids = std::move(top.kids);
    stack.pop_back();
    for (int64_t c : kids) fn(c);
  }
}

void TMDataSet::DeleteTree(int64_t key) {
  const int64_t root = RootOf(key);
  const bool last = lastOfBatch_;
  lastOfBatch_ = false;
  if (IsTree()) ForEachBelow(key, "Delete", [&](int64_t c) { DeleteOne(c, root); });
  lastOfBatch_ = last;
  DeleteOne(key, root);
}

void TMDataSet::MoveTree(int64_t key, int64_t folder) {
  const bool last = lastOfBatch_;
  lastOfBatch_ = false;
  if (IsTree())
    ForEachBelow(key, "MoveToFolder", [&](int64_t c) {
      RemoveSelected(c);
      TMTable& w = Work(c);
      w.Edit();
      w.SetValue(Col(w, "Folder"), TValue::Int(folder));
      PostEditOf(w, true);
    });
  lastOfBatch_ = last;
  TMTable& w = Work(key);
  w.Edit();
  w.SetValue(Col(w, "Folder"), TValue::Int(folder));
  w.SetValue(Col(w, "ParentKey"), TValue::Int(0));
  PostEditOf(w);
}

void TMDataSet::ExpandTree(int64_t key, bool expand, bool all) {
  auto setBit = [&](int64_t k) {
    TMTable& w = Work(k);
    int64_t flags = w.Value(Col(w, "Flags")).AsInt();
    int64_t want = expand ? (flags | (int64_t{1} << kExpandBit)) : (flags & ~(int64_t{1} << kExpandBit));
    if (want == flags) return;
    w.Edit();
    w.SetValue(Col(w, "Flags"), TValue::Int(want));
    PostEditOf(w);
  };
  if (!all || !IsTree()) {
    setBit(key);
    return;
  }
  const int64_t top = RootOf(key);
  const bool last = lastOfBatch_;
  lastOfBatch_ = false;
  ForEachBelow(top, expand ? "Expand" : "Collapse", setBit);
  lastOfBatch_ = last;
  setBit(top);
}

template <class F>
void TMDataSet::ChangeCurrent(const char* method, F&& change) {
  if (!hasRecord_) throw EStoreError("There is no current record", method);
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
  MoveToFolder(GetTrashCan(Db(), RecordFolderKey()));
}

void TMDataSet::MoveToFolder(int64_t folder) {
  ChangeCurrent("MoveToFolder", [&](int64_t key) { MoveTree(key, folder); });
}

void TMDataSet::SetParent(int64_t parent) {
  ChangeCurrent("SetParent", [&](int64_t key) {
    // The descendants follow the record because they point to it.
    if (IsTree()) ForEachBelow(key, "SetParent", [&](int64_t c) { RemoveSelected(c); });
    TMTable& w = Work(key);
    w.Edit();
    w.SetValue(Col(w, "ParentKey"), TValue::Int(parent));
    PostEditOf(w);
  });
}

void TMDataSet::Expand(bool all) { SetShouldExpand(true, all, "Expand"); }

void TMDataSet::Collapse(bool all) { SetShouldExpand(false, all, "Collapse"); }

void TMDataSet::SetShouldExpand(bool expand, bool all, const char* method) {
  ChangeCurrent(method, [&](int64_t key) { ExpandTree(key, expand, all); });
}

void TMDataSet::DeleteSelected() {
  Table().Cancel();
  std::vector<int64_t> plan;
  for (int64_t k : std::vector<int64_t>(selection_))
    if (ParentOf(k) >= 0 && ShouldHandle(k)) plan.push_back(k);
  if (plan.empty()) return;
  RunChange([&] {
    for (size_t i = 0; i < plan.size(); ++i) {
      if (ParentOf(plan[i]) < 0) continue;  // went with an earlier subtree
      RemoveSelected(plan[i]);
      lastOfBatch_ = i + 1 == plan.size();
      DeleteTree(plan[i]);
    }
  });
  lastOfBatch_ = true;
  ClearCurrent();
}

void TMDataSet::MoveSelectedToFolder(int64_t folder) {
  Table().Cancel();
  std::vector<int64_t> plan;
  for (int64_t k : std::vector<int64_t>(selection_))
    if (ParentOf(k) >= 0 && ShouldHandle(k)) plan.push_back(k);
  if (plan.empty()) return;
  RunChange([&] {
    for (size_t i = 0; i < plan.size(); ++i) {
      RemoveSelected(plan[i]);
      lastOfBatch_ = i + 1 == plan.size();
      MoveTree(plan[i], folder);
    }
  });
  lastOfBatch_ = true;
  ClearCurrent();
}

void TMDataSet::Resync(int64_t key) {
  // The table holds the record as it was just written and read back: only
  // the cursors need to find it.
  TMTable& t = Table();
  if (t.State() == TMTable::TState::Browse && t.HasRecord() && t.RecKey() == key && SeekKey(key)) {
    hasRecord_ = true;
    if (Accepted()) return;
  } else if (Locate(key)) {
    return;
  }
  // The record left the set: go on from where it was.
  TMCursor& c = CurrentCursor();
  if (Backwards() ? c.IndexPrior() : c.IndexNext()) LoadCurrent(c.Key()); else hasRecord_ = false;
}

void TMDataSet::Refresh() {
  if (!GetActive()) return;
  DropPages();
  if (hasRecord_ && Table().State() == TMTable::TState::Browse) LoadCurrent(GetRecKey());
}

void TMDataSet::FlushBuffers() {
  // Every commit is durable in the WAL; a checkpoint writes it into the file.
  Db().Exec("PRAGMA main.wal_checkpoint(PASSIVE);");
}

void TMDataSet::FlushAndReload() {
  ClearSelection();
  FlushBuffers();
  Send(TMDNotifyKind::mnkReload, 0, 0, 0);
}

// ---- sorting

void TMDataSet::UseSortedOrder(bool sorted, bool descending) {
  sorted_ = sorted;
  descending_ = descending;
  if (GetActive()) ApplyRanges();
}

void TMDataSet::RecomputeSortKeys(int column, const std::function<void(int64_t)>& progress) {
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
    w.SetValue(Col(w, "AddSorter"), TValue::Blob(SortKeyBytes(RecordSortKey(w, column))));
    w.Post();
    if (progress) progress(++done);
  }
  change.Commit();
}

}  // namespace velmor
