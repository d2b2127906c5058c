/*
 * Keeps the view's entries as an in-memory list of rows, each naming a mail by key with its
 * parent, folder, root, sort key and view flags, and walks them by a position that loads the
 * matching mail through the folder tree's LoadCurrent. Before defines the order, and descending
 * order is read by counting the position from the end rather than by sorting again. Edits work on
 * a copy in editing_, which Post writes back into the rows before reordering; an insert needs its
 * mail to be current. A mail that Locate finds beneath the entries becomes replyKey_: CurrentRow
 * then gives no row, and the key getters read the record and the links. Inserts and deletes send
 * view notifications.
 */
#include "store/MemTree.h"

#include "store/FieldNames.h"

#include "store/SortKeys.h"

#include <algorithm>

namespace velmor {

// A field of the view's own row (LockInRR, DelRR as booleans; RRAdded as a
// date-time). Writes need the row in Insert or Edit.
class TMViewTree::TRowField final : public TAField {
public:
  TRowField(TMViewTree& view, std::string name) : TAField(std::move(name)), view_(view) {}
  // RRAdded shows its date-time number through std::to_string, and the two flags show as boolean
  // text.
  std::string AsString() const override {
    return Name() == fld::RRAdded ? std::to_string(AsFloat()) : BooleanText(AsBoolean());
  }
  void SetAsString(const std::string& v) override {
    if (Name() == fld::RRAdded) SetAsFloat(std::stod(v)); else SetAsBoolean(ParseBoolean(v));
  }
  bool AsBoolean() const override {
    const TMViewRow* r = view_.CurrentRow();
    if (!r) return false;
    // With no current row every field reads false; RRAdded reads true when its date is nonzero.
    return Name() == fld::LockInRR ? r->lockInRR : Name() == fld::DelRR ? r->delRR : r->rrAdded != 0;
  }
  // EditRow throws EStoreError unless a row is being edited; for RRAdded the value is ignored.
  void SetAsBoolean(bool v) override {
    TMViewRow& r = *view_.EditRow();
    if (Name() == fld::LockInRR) r.lockInRR = v;
    else if (Name() == fld::DelRR) r.delRR = v;
  }
  int64_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int64_t v) override { SetAsBoolean(v != 0); }
  double AsFloat() const override {
    const TMViewRow* r = view_.CurrentRow();
    // With no current row this falls through to AsBoolean and gives 0; the flags give 1 or 0.
    return r && Name() == fld::RRAdded ? r->rrAdded : AsBoolean() ? 1 : 0;
  }
  void SetAsFloat(double v) override {
    if (Name() == fld::RRAdded) view_.EditRow()->rrAdded = v; else SetAsBoolean(v != 0);
  }
  TValue AsVariant() const override { return Name() == fld::RRAdded ? TValue::Real(AsFloat()) : TValue::Int(AsInteger()); }

private:
  TMViewTree& view_;
};

TMViewTree::TMViewTree(std::string name) : TMFolderTree(std::move(name)) {
  SetTableType(TMTableType::mttEMail);
  // FieldByName looks in these row fields before the folder tree's fields.
  for (const char* n : {fld::LockInRR, fld::DelRR, fld::RRAdded}) rowFields_[n] = std::make_unique<TRowField>(*this, n);
}

TMViewTree::~TMViewTree() = default;

void TMViewTree::SetActive(bool active) {
  TMFolderTree::SetActive(active);
  // After activation the mail of the current entry is loaded.
  if (active) LoadMail();
}

void TMViewTree::SetFolder(int64_t folder) {
  folder_ = folder;
  RefreshLinks();
}

TAField& TMViewTree::FieldByName(const std::string& name) {
  auto it = rowFields_.find(name);
  if (it != rowFields_.end()) return *it->second;
  return TMFolderTree::FieldByName(name);
}

// Sorted: sorter, then earlier createDateTime, then lower key. Natural: an rrAdded of 5 comes
// before 3, and on a tie the higher key comes first.
bool TMViewTree::Before(const TMViewRow& a, const TMViewRow& b) const {
  if (sorted_) {
    if (a.sorter != b.sorter) return a.sorter < b.sorter;
    if (a.createDateTime != b.createDateTime) return a.createDateTime < b.createDateTime;
    return a.recKey < b.recKey;
  }
  // Natural: most recently added first.
  if (a.rrAdded != b.rrAdded) return a.rrAdded > b.rrAdded;
  return a.recKey > b.recKey;
}

// The current key is kept across the sort so the same entry stays current; key 0 means none.
void TMViewTree::Reorder() {
  const TMViewRow* cur = CurrentRow();
  const int64_t key = cur ? cur->recKey : 0;
  std::stable_sort(rows_.begin(), rows_.end(), [this](const TMViewRow& a, const TMViewRow& b) { return Before(a, b); });
  ordered_ = true;
  if (key) Locate(key);
}

const TMViewRow* TMViewTree::CurrentRow() const {
  if (editing_) return &*editing_;
  if (replyKey_) return nullptr;
  if (pos_ < 0 || pos_ >= static_cast<int64_t>(rows_.size())) return nullptr;
  // In descending order with 5 rows, position 0 maps to index 4.
  const size_t i = static_cast<size_t>(descending_ ? static_cast<int64_t>(rows_.size()) - 1 - pos_ : pos_);
  return &rows_[i];
}

TMViewRow* TMViewTree::EditRow() {
  if (!editing_) throw EStoreError("The entry is not being edited", "SetField");
  return &*editing_;
}

// Any move drops the reply; with no row, or while inactive, no mail is loaded.
void TMViewTree::LoadMail() {
  replyKey_ = 0;
  atTop_ = true;
  const TMViewRow* r = CurrentRow();
  if (!r || !GetActive()) {
    hasRecord_ = false;
    return;
  }
  LoadCurrent(r->recKey);
}

// Position -1 is Bof and rows_.size() is Eof, so Next and Prior stop one step outside the rows.
bool TMViewTree::IsEof() { return pos_ >= static_cast<int64_t>(rows_.size()); }
bool TMViewTree::IsBof() { return pos_ < 0; }
void TMViewTree::First() { pos_ = 0; LoadMail(); }
void TMViewTree::Last() { pos_ = static_cast<int64_t>(rows_.size()) - 1; LoadMail(); }
void TMViewTree::Next() {
  if (pos_ < static_cast<int64_t>(rows_.size())) ++pos_;
  LoadMail();
}
void TMViewTree::Prior() {
  if (pos_ >= 0) --pos_;
  LoadMail();
}
// The top is clamped to 0..TotalCount()-1 (0 when empty), while SetTopRecNo also allows
// TotalCount(), which is Eof.
int64_t TMViewTree::GetTopRecNo() { return std::clamp<int64_t>(pos_, 0, std::max<int64_t>(0, TotalCount() - 1)); }
void TMViewTree::SetTopRecNo(int64_t n) { pos_ = std::clamp<int64_t>(n, 0, TotalCount()); LoadMail(); }

// Entries are searched first, and their index is turned into a position when descending. Otherwise
// the mail is looked for among child mails, which leaves pos_ as it was and sets replyKey_.
bool TMViewTree::Locate(int64_t key) {
  const int64_t n = static_cast<int64_t>(rows_.size());
  for (int64_t i = 0; i < n; ++i) {
    if (rows_[static_cast<size_t>(i)].recKey != key) continue;
    pos_ = descending_ ? n - 1 - i : i;
    LoadMail();
    return true;
  }
  if (!GetActive() || editing_) return false;
  ShowAllBelowTop();
  if (!LocateChild(key)) return false;
  replyKey_ = key;
  return true;
}

int64_t TMViewTree::GetRecKey() const {
  if (replyKey_) return replyKey_;
  const TMViewRow* r = CurrentRow();
  return r ? r->recKey : 0;
}

int64_t TMViewTree::GetParentKey() const {
  // For a reply, the parent comes from the loaded record, or 0 when none is loaded.
  if (replyKey_) return hasRecord_ ? RecordParentKey() : 0;
  const TMViewRow* r = CurrentRow();
  return r ? r->parentKey : 0;
}

int64_t TMViewTree::GetFolderKey() const {
  const TMViewRow* r = CurrentRow();
  // With no row, the view's folder is used.
  return r ? r->folderKey : folder_;
}

int64_t TMViewTree::GetRootKey() {
  if (replyKey_) return Links().RootOf(replyKey_);
  const TMViewRow* r = CurrentRow();
  return r ? r->rootKey : 0;
}

void TMViewTree::SetSortKey(const std::string& key) {
  // Outside an edit the key is dropped.
  if (editing_) editing_->sorter = key;
}

// A pending edit is cancelled first; a createDateTime of -1 marks it as unset.
void TMViewTree::Insert() {
  Cancel();
  inserting_ = true;
  editing_ = TMViewRow{};
  editing_->folderKey = folder_;
  editing_->createDateTime = -1;  // taken from the mail unless set
}

// Needs an edit row (throws otherwise) and reports whether the mail could be loaded.
bool TMViewTree::SetEntryKey(int64_t key) {
  EditRow()->recKey = key;
  return LoadCurrent(key);
}

void TMViewTree::SetEntryDate(TDateTime when) { EditRow()->createDateTime = when; }

// On a reply, only its mail is edited. Otherwise the current entry is copied, and its mail is
// edited only when loaded.
void TMViewTree::Edit() {
  if (replyKey_ && !editing_) {
    // A reply outside the entries: only the mail is edited.
    if (!hasRecord_) throw EStoreError("There is no current record to edit", "Edit");
    TMFolderTree::Edit();
    return;
  }
  const TMViewRow* r = CurrentRow();
  if (!r) throw EStoreError("There is no current entry to edit", "Edit");
  editing_ = *r;
  if (hasRecord_) TMFolderTree::Edit();
}

void TMViewTree::Cancel() {
  inserting_ = false;
  editing_.reset();
  markedModified_ = false;
  TMFolderTree::Cancel();
}

bool TMViewTree::IsModified() const {
  // markedModified_ counts even when no mail is loaded.
  return markedModified_ || (GetActive() && hasRecord_ && TMFolderTree::IsModified());
}

void TMViewTree::Post() {
  // A reply being edited posts only its mail.
  if (!editing_ && replyKey_ && hasRecord_ && Table().State() == TMTable::TState::Edit) {
    markedModified_ = false;
    TMFolderTree::Post();
    return;
  }
  if (!editing_) throw EStoreError("The view is not in edit or insert mode", "Post");
  if (inserting_) {
    TMViewRow& row = *editing_;
    // The loaded mail must be the one whose key was given through SetEntryKey.
    if (!hasRecord_ || Table().RecKey() != row.recKey)
      throw EStoreError("The mail of the entry does not exist", "Post");
    row.parentKey = RecordParentKey();
    row.folderKey = folder_;
    // A top-level entry is its own root.
    row.rootKey = row.parentKey == 0 ? row.recKey : Links().RootOf(row.recKey);
    if (row.createDateTime < 0) row.createDateTime = FieldByName(fld::CreateDateTime).AsFloat();
    // The row is copied after this call, while editing_ is still set, so a key set through
    // SetSortKey during it is kept.
    DataThread()->UpdateSortKey(*this, folder_);
    const TMViewRow added = row;
    inserting_ = false;
    editing_.reset();
    // When the rows are known to be in order, a binary insert is enough. Otherwise the row is
    // appended and everything is sorted.
    if (ordered_) {
      // Where a stable sort would put it: after the rows that are not after it.
      auto at = std::upper_bound(rows_.begin(), rows_.end(), added,
                                 [this](const TMViewRow& a, const TMViewRow& b) { return Before(a, b); });
      const int64_t i = at - rows_.begin();
      rows_.insert(at, added);
      const int64_t n = static_cast<int64_t>(rows_.size());
      // The index becomes a position when descending, e.g. index 1 of 5 is position 3.
      pos_ = descending_ ? n - 1 - i : i;
      replyKey_ = 0;
      LoadMail();
    } else {
      rows_.push_back(added);
      Reorder();
      Locate(added.recKey);
    }
    Send(TMDNotifyKind::mnkViewAdded, added.folderKey, added.rootKey, added.recKey);
    return;
  }
  const TMViewRow row = *editing_;
  // Without the edit copy, CurrentRow falls back to the position while the mail posts.
  if (hasRecord_ && Table().State() == TMTable::TState::Edit) {
    editing_.reset();  // the mail's post positions by key
    TMFolderTree::Post();
  }
  editing_.reset();
  markedModified_ = false;
  // Every row with the edited key takes the new values, and Reorder keeps it current.
  for (TMViewRow& r : rows_)
    if (r.recKey == row.recKey) r = row;
  Reorder();
}

void TMViewTree::Delete() {
  const TMViewRow* r = CurrentRow();
  if (!r || editing_) throw EStoreError("There is no current entry to delete", "Delete");
  const TMViewRow gone = *r;
  // Unread is read before erasing, while the mail is still loaded.
  const bool unread = HasUnreadStatus() && hasRecord_ && FieldByName(fld::Unread).AsBoolean();
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const TMViewRow& x) { return x.recKey == gone.recKey; }),
              rows_.end());
  if (descending_ && pos_ > 0) --pos_;
  LoadMail();
  Send(TMDNotifyKind::mnkViewRemoved, gone.folderKey, gone.rootKey, gone.recKey);
  // An unread mail also sends a count change of -1 for its folder.
  if (unread) Send(TMDNotifyKind::mnkUnread, gone.folderKey, 0, gone.recKey, -1);
}

void TMViewTree::UseSortedOrder(bool sorted, bool descending) {
  sorted_ = sorted;
  descending_ = descending;
  // Sorting again keeps the current entry.
  Reorder();
}

void TMViewTree::RecomputeSortKeys(int column, const std::function<void(int64_t)>& progress) {
  int64_t done = 0;
  for (TMViewRow& r : rows_) {
    // A mail that Table() cannot locate gets a new sort key; progress receives the running count.
    r.sorter = Table().Locate(r.recKey) ? SortKeyBytes(RecordSortKey(Table(), column)) : SortKeyBytes(NewSortKey());
    if (progress) progress(++done);
  }
  // The rows are not sorted here; the next Post appends and sorts again.
  ordered_ = false;
  LoadMail();
}

// A linear scan by key.
bool TMViewTree::HasEntry(int64_t key) const {
  return std::any_of(rows_.begin(), rows_.end(), [key](const TMViewRow& r) { return r.recKey == key; });
}

std::vector<TMViewRow> TMViewTree::Entries() const {
  std::vector<TMViewRow> out = rows_;
  // Always natural order (newest rrAdded, then higher key), whatever sorted_ or descending_ say.
  std::stable_sort(out.begin(), out.end(), [](const TMViewRow& a, const TMViewRow& b) {
    if (a.rrAdded != b.rrAdded) return a.rrAdded > b.rrAdded;
    return a.recKey > b.recKey;
  });
  return out;
}

}  // namespace velmor
