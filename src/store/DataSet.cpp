// TMDataSet: setup, activation, the current record, field access and the
// selection list.
#include "store/DataSet.h"

#include "store/FieldNames.h"
#include "store/StoreSchema.h"

#include <algorithm>

namespace velmor {

TMDataSet::TMDataSet(std::string name) : TMDataGate(std::move(name)) {}

TMDataSet::~TMDataSet() = default;

// Only mttSupport maps to the support file; mttEMail and mttMemView both use the mail file.
TStoreFile TMDataSet::File() const {
  return TableType() == TMTableType::mttSupport ? TStoreFile::Support : TStoreFile::Mail;
}

TStoreDb& TMDataSet::Db() const {
  if (!DataThread()) throw EStoreError("The record set " + Name() + " has no data thread", "Db");
  return DataThread()->Db();
}

TMParentLinks& TMDataSet::Links() const {
  if (!links_) throw EStoreError("The record set " + Name() + " is not active", "Links");
  return *links_;
}

void TMDataSet::SetActive(bool active) {
  if (active == GetActive()) return;
  if (!active) {
    links_.reset();
    top_.reset();
    work_.reset();
    table_.reset();
    // Deactivation also forgets the current record, so GetRootKey answers 0 until a record is
    // loaded again.
    hasRecord_ = false;
    return;
  }
  TStoreDb& db = Db();
  // Activation builds two tables on the same file and record type, table_ for the current record
  // and work_ beside it. Each gets the declare_ hook first and then every stored field definition
  // in order, before the parent links and the top cursor are created.
  table_ = std::make_unique<TMTable>(db, File(), RecType(), RecType());
  work_ = std::make_unique<TMTable>(db, File(), RecType(), RecType());
  for (TMTable* t : {table_.get(), work_.get()}) {
    if (declare_) declare_(*t);
    for (const TMFieldDef& d : fieldDefs_) DeclareField(*t, d);
  }
  table_->OpenUnpositioned();
  work_->OpenUnpositioned();
  links_ = std::make_unique<TMParentLinks>(db, File(), RecType(), Name());
  top_ = std::make_unique<TMCursor>(db, File());
  SetUpCursor(*top_);
  ApplyRanges();
}

void TMDataSet::AddFieldDef(const TMFieldDef& def) {
  fieldDefs_.push_back(def);
  // A field added while the set is active reaches the open tables at once, and fieldDefs_ keeps it
  // for every later activation.
  if (table_) DeclareField(*table_, def);
  if (work_) DeclareField(*work_, def);
}

void TMDataSet::SetRowColumns(std::vector<std::string> columns) {
  rowColumns_ = std::move(columns);
  if (GetActive()) SetUpCursors();
}

void TMDataSet::SetPageRows(int rows) {
  if (rows < 1 || rows > TMCursor::kMaxPageRows) throw EStoreError("A page holds 1 to 1000 rows", "SetPageRows");
  pageRows_ = rows;
  if (GetActive()) SetUpCursors();
}

void TMDataSet::SetUpCursor(TMCursor& c) const {
  c.SetPageRows(pageRows_);
  std::vector<bool> skip;
  // An empty rowColumns_ sends an empty skip list, so pages leave out only the memo columns.
  // Otherwise every column is left out except RecKey, RecType, Folder, ParentKey and the names
  // asked for, so asking for one name gives page rows with at most five read columns.
  if (!rowColumns_.empty()) {
    const auto columns = StoreColumns(File());
    skip.assign(columns.size(), true);
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string_view name = columns[i].name;
      const bool structural = name == fld::RecKey || name == fld::RecType || name == fld::Folder || name == fld::ParentKey;
      const bool asked = std::find(rowColumns_.begin(), rowColumns_.end(), name) != rowColumns_.end();
      skip[i] = !structural && !asked;
    }
  }
  c.SetSkippedColumns(std::move(skip));
}

void TMDataSet::SetUpCursors() {
  SetUpCursor(*top_);
  // SetSkippedColumns invalidates the cursor, so the current record is dropped as well and must be
  // loaded again.
  ClearCurrent();
}

TMTable& TMDataSet::Table() const {
  if (!table_) throw EStoreError("The record set " + Name() + " is not active", "Table");
  return *table_;
}

TAField& TMDataSet::FieldByName(const std::string& name) { return Table().FieldByName(name); }

bool TMDataSet::LoadCurrent(int64_t key) {
  TMTable& t = Table();
  // A pending edit or insert is cancelled first, because loading another record discards it.
  if (t.State() != TMTable::TState::Browse) t.Cancel();
  TMCursor& c = CurrentCursor();
  // When the current cursor stands on this key and still holds its page row, the row is adopted
  // without a query, and the skipped flags tell the table which columns were not read; otherwise
  // Locate reads the record.
  if (c.HasRow() && c.Key() == key && c.TakeRow(adopted_)) {
    t.Adopt(key, std::move(adopted_), &c.SkippedColumns());
    hasRecord_ = true;
    return true;
  }
  hasRecord_ = t.Locate(key);
  return hasRecord_;
}

void TMDataSet::ClearCurrent() {
  hasRecord_ = false;
  if (table_) {
    if (table_->State() != TMTable::TState::Browse) table_->Cancel();
    // Pending changes are cancelled and the table stays open with no current row.
    table_->OpenUnpositioned();
  }
}

namespace {

int Col(const TMTable& t, const char* name) { return t.ColumnIndex(name); }

}  // namespace

int64_t TMDataSet::GetRecKey() const {
  // Gives 0 during an insert, since the new record has no key yet, and 0 when there is no current
  // record.
  return Table().State() == TMTable::TState::Insert ? 0 : (hasRecord_ ? Table().RecKey() : 0);
}
int64_t TMDataSet::RecordFolderKey() const { return Table().Value(Col(Table(), fld::Folder)).AsInt(); }
int64_t TMDataSet::RecordParentKey() const { return Table().Value(Col(Table(), fld::ParentKey)).AsInt(); }
int64_t TMDataSet::GetFolderKey() const { return RecordFolderKey(); }
int64_t TMDataSet::GetParentKey() const { return RecordParentKey(); }
// The root key here is the record's own key, or 0 without a record.
int64_t TMDataSet::GetRootKey() { return hasRecord_ ? GetRecKey() : 0; }
std::string TMDataSet::GetSortKey() const { return Table().Value(Col(Table(), fld::AddSorter)).Bytes(); }
void TMDataSet::SetSortKey(const std::string& key) { Table().SetValue(Col(Table(), fld::AddSorter), TValue::Blob(key)); }
void TMDataSet::SetFolderKey(int64_t folder) { Table().SetValue(Col(Table(), fld::Folder), TValue::Int(folder)); }
void TMDataSet::SetParentKey(int64_t parent) { Table().SetValue(Col(Table(), fld::ParentKey), TValue::Int(parent)); }
bool TMDataSet::IsModified() const { return Table().Modified(); }

// ---- selection list

bool TMDataSet::IsSelected(int64_t key) const {
  return std::find(selection_.begin(), selection_.end(), key) != selection_.end();
}

void TMDataSet::AddSelected(int64_t key) {
  // Each key is held once, in the order it was first selected; lookups are linear in the size of
  // the selection.
  if (!IsSelected(key)) selection_.push_back(key);
}

void TMDataSet::RemoveSelected(int64_t key) {
  selection_.erase(std::remove(selection_.begin(), selection_.end(), key), selection_.end());
}

}  // namespace velmor
