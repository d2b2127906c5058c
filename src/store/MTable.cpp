#include "store/MTable.h"

#include "store/AddInfo.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "text/Utf8.h"

#include <algorithm>

namespace velmor {

int64_t TValue::AsInt() const {
  switch (kind) {
    case TKind::Integer: return i;
    case TKind::Real: return static_cast<int64_t>(r);
    default: return 0;
  }
}

double TValue::AsReal() const {
  switch (kind) {
    case TKind::Integer: return static_cast<double>(i);
    case TKind::Real: return r;
    default: return 0;
  }
}

const std::string& TValue::Bytes() const {
  static const std::string empty;
  return kind == TKind::Text || kind == TKind::Blob ? s : empty;
}

void BindValue(TStoreStatement& st, int p, const TValue& v) {
  switch (v.kind) {
    case TValue::TKind::Null: st.BindNull(p); break;
    case TValue::TKind::Integer: st.Bind(p, v.i); break;
    case TValue::TKind::Real: st.Bind(p, v.r); break;
    case TValue::TKind::Text: st.BindText(p, v.s); break;
    case TValue::TKind::Blob: st.BindBlob(p, v.s); break;
  }
}

TValue ColumnValue(const TStoreStatement& st, int c, TColumnType type) {
  if (st.IsNull(c)) return {};
  switch (type) {
    case TColumnType::Integer: return TValue::Int(st.Int(c));
    case TColumnType::Real: return TValue::Real(st.Real(c));
    case TColumnType::Text: return TValue::Text(st.Text(c));
    case TColumnType::Blob: return TValue::Blob(st.Blob(c));
  }
  return {};
}

namespace {

// A value of the record being written: it stays as it is until the statement
// is reset, so a blob (a mail's body or an attachment) is not copied.
void BindRowValue(TStoreStatement& st, int p, const TValue& v) {
  if (v.kind == TValue::TKind::Blob)
    st.BindBlobUncopied(p, v.s);
  else
    BindValue(st, p, v);
}

}  // namespace

TMTable::TMTable(TStoreDb& db, TStoreFile file, int recTypeLo, int recTypeHi)
    : db_(db), file_(file), lo_(recTypeLo), hi_(recTypeHi), columns_(StoreColumns(file)) {
  values_.resize(columns_.size());
  pending_.assign(columns_.size(), false);
  savedPending_.assign(columns_.size(), false);
  for (size_t i = 0; i < columns_.size(); ++i)
    fields_[columns_[i].name] = std::make_unique<TMPhysicalField>(columns_[i].name, static_cast<int>(i));
  for (auto& [name, field] : fields_) field->AttachTo(this);
}

TMTable::~TMTable() = default;

std::string TMTable::Table() const { return std::string(StoreSchemaName(file_)) + "." + StoreTableName(file_); }

int TMTable::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (name == columns_[i].name) return static_cast<int>(i);
  return -1;
}

void TMTable::SetFilter(const std::string& column, int64_t value) {
  int c = ColumnIndex(column);
  if (c < 0 || columns_[static_cast<size_t>(c)].type != TColumnType::Integer)
    throw EStoreError("Cannot filter on the field " + column, "SetFilter");
  filter_ = {c, value};
}

void TMTable::ClearFilter() { filter_.reset(); }

void TMTable::RequireActive(const char* method) const {
  if (state_ == TState::Inactive) throw EStoreError("The table is not open", method);
}

void TMTable::RequireBrowse(const char* method) const {
  RequireActive(method);
  if (state_ != TState::Browse) throw EStoreError("The record is being edited; post or cancel it first", method);
}

void TMTable::CheckEditing(const char* method) const {
  if (state_ != TState::Edit && state_ != TState::Insert)
    throw EStoreError("The table is not in edit or insert mode", method);
}

void TMTable::Open() {
  DropAddInfoCache();
  state_ = TState::Browse;
  First();
}

void TMTable::OpenUnpositioned() {
  DropAddInfoCache();
  state_ = TState::Browse;
  walk_.clear();
  walking_ = false;
  walkPos_ = 0;
  hasRecord_ = false;
  rowid_ = 0;
  for (TValue& v : values_) v = {};
  pending_.assign(columns_.size(), false);
}

void TMTable::Close() {
  DropAddInfoCache();
  state_ = TState::Inactive;
  hasRecord_ = false;
  walk_.clear();
  rowid_ = 0;
}

TStoreStatement& TMTable::Cached(std::unique_ptr<TStoreStatement>& slot, const std::string& sql) {
  if (!slot) slot = std::make_unique<TStoreStatement>(db_, sql);
  slot->Reset();
  return *slot;
}

bool TMTable::IsMemoColumn(const TColumnDef& c) {
  const std::string_view n = c.name;
  return c.type == TColumnType::Blob && (n == fld::Header || n == fld::Text || n == fld::Stream);
}

bool TMTable::ReadRow(int64_t rowid, std::vector<TValue>& out, bool full) {
  std::string sql = "SELECT ";
  std::unique_ptr<TStoreStatement>& slot = full ? readFullStmt_ : readStmt_;
  if (!slot) {
    for (size_t i = 0; i < columns_.size(); ++i)
      sql += (!full && IsMemoColumn(columns_[i]) ? std::string("NULL") : std::string(columns_[i].name)) + ", ";
    sql += "rowid FROM " + Table() + " WHERE rowid = ?1 AND RecType BETWEEN ?2 AND ?3";
  }
  TStoreStatement& st = Cached(slot, sql);
  st.Bind(1, rowid).Bind(2, static_cast<int64_t>(lo_)).Bind(3, static_cast<int64_t>(hi_));
  if (!st.Step()) {
    st.Reset();
    return false;
  }
  out.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) out[i] = ColumnValue(st, static_cast<int>(i), columns_[i].type);
  // The read must not hold the connection's read snapshot open.
  st.Reset();
  return true;
}

void TMTable::LoadColumn(int column) const {
  const size_t i = static_cast<size_t>(column);
  if (!pending_[i]) return;
  auto& slot = memoStmts_[column];
  if (!slot) slot = std::make_unique<TStoreStatement>(db_, std::string("SELECT ") + columns_[i].name + " FROM " + Table() +
                                                              " WHERE rowid = ?1");
  slot->Reset();
  slot->Bind(1, rowid_);
  values_[i] = slot->Step() ? ColumnValue(*slot, 0, columns_[i].type) : TValue{};
  slot->Reset();
  pending_[i] = false;
  if (state_ == TState::Edit && savedPending_[i]) {
    // Read during an edit: the value as it was read is the unchanged one.
    const_cast<TMTable*>(this)->saved_[i] = values_[i];
    const_cast<TMTable*>(this)->savedPending_[i] = false;
  }
}

void TMTable::LoadAllMemos() const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (pending_[i]) LoadColumn(static_cast<int>(i));
}

void TMTable::Adopt(int64_t rowid, std::vector<TValue>&& row, const std::vector<bool>* skipped) {
  RequireBrowse("Adopt");
  DropAddInfoCache();
  values_.swap(row);
  rowid_ = rowid;
  hasRecord_ = true;
  for (size_t i = 0; i < columns_.size(); ++i)
    pending_[i] = IsMemoColumn(columns_[i]) || (skipped && i < skipped->size() && (*skipped)[i]);
}

bool TMTable::Load(int64_t rowid) {
  if (!ReadRow(rowid, values_, false)) return false;
  for (size_t i = 0; i < columns_.size(); ++i) pending_[i] = IsMemoColumn(columns_[i]);
  rowid_ = rowid;
  hasRecord_ = true;
  return true;
}

void TMTable::LoadWalkPosition() {
  hasRecord_ = false;
  // Records deleted since First are passed over.
  while (walkPos_ < walk_.size() && !Load(walk_[walkPos_])) walk_.erase(walk_.begin() + static_cast<long>(walkPos_));
  if (!hasRecord_) {
    rowid_ = 0;
    for (TValue& v : values_) v = {};
    pending_.assign(columns_.size(), false);
  }
}

void TMTable::First() {
  RequireBrowse("First");
  DropAddInfoCache();
  std::string sql = "SELECT rowid FROM " + Table() + " WHERE RecType BETWEEN ?1 AND ?2";
  if (filter_) sql += std::string(" AND ") + columns_[static_cast<size_t>(filter_->first)].name + " = ?3";
  sql += std::string(" ORDER BY ") + StorePrimaryOrder(file_);
  TStoreStatement st(db_, sql);
  st.Bind(1, static_cast<int64_t>(lo_)).Bind(2, static_cast<int64_t>(hi_));
  if (filter_) st.Bind(3, filter_->second);
  walk_.clear();
  walking_ = true;
  while (st.Step()) walk_.push_back(st.Int(0));
  walkPos_ = 0;
  LoadWalkPosition();
}

void TMTable::Next() {
  RequireBrowse("Next");
  DropAddInfoCache();
  if (walkPos_ < walk_.size()) ++walkPos_;
  LoadWalkPosition();
}

bool TMTable::Locate(int64_t recKey) {
  RequireBrowse("Locate");
  if (!Load(recKey)) return false;  // a missing row leaves the record as it was
  DropAddInfoCache();
  for (size_t i = 0; i < walk_.size(); ++i)
    if (walk_[i] == recKey) walkPos_ = i;
  return true;
}

void TMTable::Insert() {
  RequireBrowse("Insert");
  DropAddInfoCache();
  saved_ = values_;
  savedPending_ = pending_;
  savedRowid_ = rowid_;
  savedHasRecord_ = hasRecord_;
  for (TValue& v : values_) v = {};
  pending_.assign(columns_.size(), false);
  values_[static_cast<size_t>(ColumnIndex(fld::RecType))] = TValue::Int(lo_);
  if (filter_) values_[static_cast<size_t>(filter_->first)] = TValue::Int(filter_->second);
  rowid_ = 0;
  state_ = TState::Insert;
}

void TMTable::Edit() {
  RequireBrowse("Edit");
  if (!hasRecord_) throw EStoreError("There is no current record to edit", "Edit");
  // An edit starts from every column but the memos, as a row read by Locate:
  // columns a walk left out are read now.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (pending_[i] && !IsMemoColumn(columns_[i])) LoadColumn(static_cast<int>(i));
  saved_ = values_;
  savedPending_ = pending_;
  savedRowid_ = rowid_;
  savedHasRecord_ = hasRecord_;
  state_ = TState::Edit;
}

void TMTable::Cancel() {
  if (state_ != TState::Edit && state_ != TState::Insert) return;
  DropAddInfoCache();
  values_ = saved_;
  pending_ = savedPending_;
  rowid_ = savedRowid_;
  hasRecord_ = savedHasRecord_;
  state_ = TState::Browse;
}

void TMTable::WriteRow(bool insert) {
  std::string sql;
  if (insert && !insertStmt_) {
    std::string names, params;
    for (size_t i = 0; i < columns_.size(); ++i) {
      names += std::string(i ? ", " : "") + columns_[i].name;
      params += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    sql = "INSERT INTO " + Table() + " (" + names + ") VALUES (" + params + ")";
  } else if (!insert && !updateStmt_) {
    sql = "UPDATE " + Table() + " SET ";
    for (size_t i = 0; i < columns_.size(); ++i)
      sql += std::string(i ? ", " : "") + columns_[i].name + " = ?" + std::to_string(i + 1);
    sql += " WHERE rowid = ?" + std::to_string(columns_.size() + 1);
  }
  TStoreStatement& st = Cached(insert ? insertStmt_ : updateStmt_, sql);
  for (size_t i = 0; i < columns_.size(); ++i) {
    int p = static_cast<int>(i + 1);
    BindRowValue(st, p, values_[i]);
  }
  if (!insert) st.Bind(static_cast<int>(columns_.size() + 1), rowid_);
  st.Step();
  st.Reset();
}

void TMTable::WriteColumns(const std::vector<bool>& mask) {
  std::string id(mask.size(), '0');
  for (size_t i = 0; i < mask.size(); ++i)
    if (mask[i]) id[i] = '1';
  auto& slot = updateStmts_[id];
  if (!slot) {
    std::string sql = "UPDATE " + Table() + " SET ";
    bool first = true;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!mask[i]) continue;
      sql += std::string(first ? "" : ", ") + columns_[i].name + " = ?" + std::to_string(i + 1);
      first = false;
    }
    sql += " WHERE rowid = ?" + std::to_string(columns_.size() + 1);
    slot = std::make_unique<TStoreStatement>(db_, sql);
  }
  TStoreStatement& st = *slot;
  st.Reset();
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!mask[i]) continue;
    int p = static_cast<int>(i + 1);
    BindRowValue(st, p, values_[i]);
  }
  st.Bind(static_cast<int>(columns_.size() + 1), rowid_);
  st.Step();
  st.Reset();
}

void TMTable::Post() {
  CheckEditing("Post");
  try {
    bool insert = state_ == TState::Insert;
    if (insert) {
      WriteRow(true);
    } else {
      // Only what the edit changed is written (memo columns never read stay).
      std::vector<bool> mask(columns_.size());
      bool any = false;
      for (size_t i = 0; i < columns_.size(); ++i) any |= (mask[i] = !(values_[i] == saved_[i]) || (savedPending_[i] && !pending_[i]));
      if (any) {
        WriteColumns(mask);
        if (db_.Changes() == 0) throw EStoreError("The record was deleted by another connection", "Post");
      }
    }
    int64_t key = insert ? db_.LastInsertRowid() : rowid_;
    state_ = TState::Browse;
    DropAddInfoCache();
    if (!Load(key)) {  // posted outside the range: no longer visible here
      hasRecord_ = false;
      rowid_ = 0;
    } else if (walking_) {
      // A table without a walk (OpenUnpositioned) keeps none: a set that
      // stores record after record through it must not pay for one.
      bool inWalk = false;
      for (size_t i = 0; i < walk_.size(); ++i)
        if (walk_[i] == key) walkPos_ = i, inWalk = true;
      if (!inWalk) {
        walk_.insert(walk_.begin() + static_cast<long>(std::min(walkPos_, walk_.size())), key);
      }
    }
  } catch (...) {
    DropAddInfoCache();
    throw;
  }
}

namespace {

// The AddInfo blob `current` with every tag whose entry differs between
// `before` and `mine` set to mine's entry. The changed tags are written again
// in the reverse of their order in mine, so they end up in mine's order in
// front of the others: the most recently written entry comes first, as after
// a direct write. nullopt when a blob cannot be read tag by tag (then the
// caller takes mine whole).
std::optional<std::string> MergeAddInfo(const std::string& before, const std::string& mine, const std::string& current) {
  std::vector<uint8_t> beforeTags, mineTags;
  if (AddInfoTags(before, beforeTags) != TAddInfoResult::Found || AddInfoTags(mine, mineTags) != TAddInfoResult::Found)
    return std::nullopt;
  std::string merged = current;
  auto write = [&](uint8_t tag, const std::string& data) {
    std::string out;
    if (BuildAddInfo(merged, tag, data, out) != TAddInfoResult::Found) return false;
    merged = std::move(out);
    return true;
  };
  // Tags the edit removed.
  for (uint8_t tag : beforeTags) {
    if (std::find(mineTags.begin(), mineTags.end(), tag) != mineTags.end()) continue;
    if (!write(tag, {})) return std::nullopt;
  }
  // Tags the edit wrote, the oldest first.
  for (auto it = mineTags.rbegin(); it != mineTags.rend(); ++it) {
    std::string was, now;
    const bool had = FindAddInfoEntry(before, *it, was) == TAddInfoResult::Found;
    FindAddInfoEntry(mine, *it, now);
    if (had && was == now) continue;
    if (!write(*it, now)) return std::nullopt;
  }
  return merged;
}

}  // namespace

std::vector<TValue> TMTable::PostMerged(bool* changed) {
  CheckEditing("PostMerged");
  if (state_ != TState::Edit) throw EStoreError("PostMerged needs an edited record", "PostMerged");
  if (changed) *changed = false;
  try {
    // Read and write under one write lock; the only write is one UPDATE.
    TStoreTransaction t(db_, TStoreTransaction::TNesting::Join);
    std::vector<TValue> current;
    // Memo columns the edit did not touch are neither read nor written.
    if (!ReadRow(rowid_, current, false)) throw EStoreError("The record was deleted by another connection", "Post");
    std::vector<TValue> merged = current;
    std::vector<bool> mask(columns_.size(), false);
    bool any = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
      const bool memo = IsMemoColumn(columns_[i]);
      const bool mine = !(values_[i] == saved_[i]) || (memo && savedPending_[i] && !pending_[i]);
      if (!mine) {
        if (memo) merged[i] = values_[i];  // not written; keeps what the record shows
        continue;
      }
      std::string_view name = columns_[i].name;
      if (name == fld::Flags) {
        int64_t flipped = values_[i].AsInt() ^ saved_[i].AsInt();
        merged[i] = TValue::Int((current[i].AsInt() & ~flipped) | (values_[i].AsInt() & flipped));
      } else if (name == fld::AddInfo) {
        std::optional<std::string> m = MergeAddInfo(saved_[i].Bytes(), values_[i].Bytes(), current[i].Bytes());
        merged[i] = m ? (m->empty() ? TValue{} : TValue::Blob(std::move(*m))) : values_[i];
      } else {
        merged[i] = values_[i];
      }
      mask[i] = memo || !(merged[i] == current[i]);
      any |= mask[i];
    }
    std::vector<bool> pendingAfter = pending_;
    values_ = std::move(merged);
    if (any) WriteColumns(mask);
    t.Commit();
    if (changed) *changed = any;
    state_ = TState::Browse;
    DropAddInfoCache();
    pending_ = pendingAfter;
    if (any && !Load(rowid_)) {
      hasRecord_ = false;
      rowid_ = 0;
    }
    // The caller compares the stored row with the new one: memo columns it
    // did not read count as unchanged.
    for (size_t i = 0; i < columns_.size(); ++i)
      if (IsMemoColumn(columns_[i]) && !mask[i]) current[i] = values_[i];
    return current;
  } catch (...) {
    DropAddInfoCache();
    throw;
  }
}

void TMTable::Delete() {
  RequireBrowse("Delete");
  if (!hasRecord_) throw EStoreError("There is no current record to delete", "Delete");
  DropAddInfoCache();
  {
    TStoreTransaction t(db_);
    if (file_ == TStoreFile::Mail) {
      // A mail's attachments go with it.
      TStoreStatement att(db_, std::string("DELETE FROM ") + StoreSchemaName(TStoreFile::Attachments) + "." +
                                   StoreTableName(TStoreFile::Attachments) + " WHERE RecType = 0 AND MsgKey = ?1");
      att.Bind(1, rowid_).Step();
    }
    TStoreStatement st(db_, "DELETE FROM " + Table() + " WHERE rowid = ?1");
    st.Bind(1, rowid_).Step();
    t.Commit();
  }
  if (walkPos_ < walk_.size() && walk_[walkPos_] == rowid_) walk_.erase(walk_.begin() + static_cast<long>(walkPos_));
  LoadWalkPosition();
}

const TValue& TMTable::Value(int column) const {
  if (column < 0 || column >= ColumnCount()) throw EStoreError("No such column", "Value");
  if (pending_[static_cast<size_t>(column)]) LoadColumn(column);
  return values_[static_cast<size_t>(column)];
}

void TMTable::SetValue(int column, TValue value) {
  CheckEditing("SetValue");
  if (column < 0 || column >= ColumnCount()) throw EStoreError("No such column", "SetValue");
  const TColumnDef& def = columns_[static_cast<size_t>(column)];
  if (def.type == TColumnType::Text && def.size > 0 && value.kind == TValue::TKind::Text)
    value.s.resize(Utf8PrefixBytes(value.s, static_cast<size_t>(def.size)));
  if (std::string_view(def.name) == fld::AddInfo) DropAddInfoCache();
  pending_[static_cast<size_t>(column)] = false;
  values_[static_cast<size_t>(column)] = std::move(value);
}

const std::string& TMTable::GetAddInfoCache() {
  if (!cache_) {
    int c = ColumnIndex(fld::AddInfo);
    cache_ = hasRecord_ || state_ == TState::Insert ? Value(c).Bytes() : std::string();
  }
  return *cache_;
}

void TMTable::SetAddInfoCache(std::string blob) { cache_ = std::move(blob); }

void TMTable::DropAddInfoCache() { cache_.reset(); }

TAField& TMTable::AddFieldDef(std::unique_ptr<TAField> field) {
  field->AttachTo(this);
  std::string name = field->Name();
  TAField& ref = *field;
  fields_[name] = std::move(field);
  return ref;
}

TAField* TMTable::FindField(const std::string& name) const {
  auto it = fields_.find(name);
  return it == fields_.end() ? nullptr : it->second.get();
}

TAField& TMTable::FieldByName(const std::string& name) const {
  TAField* f = FindField(name);
  if (!f) throw EStoreError("Field '" + name + "' not found", "FieldByName");
  return *f;
}

}  // namespace velmor
