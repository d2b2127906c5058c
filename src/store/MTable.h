// The table object: one table of one store file over a TStoreDb, restricted
// to a span of record types (and optionally to one value of an integer column,
// such as Folder), with one current record.
//
// The current record holds every physical column as a value. States:
// Inactive (closed), Browse (a current record or Eof), Edit and Insert (the
// record is being changed; Post writes it, Cancel drops the changes). Logical
// fields (packed fields, bits, split texts) are declared with AddFieldDef and
// found with FieldByName; every physical column is a field of the same name
// unless a logical field of that name was declared.
//
// The table keeps the AddInfo blob of the current record in a cache, dropped
// whenever the table moves, opens, closes, or a packed read or write fails.
//
// Deleting a mail (a record of Mail.dat) also deletes its attachment records
// (Attachments.dat, RecType 0, MsgKey = the mail's RecKey) in the same
// transaction.
//
// Threads: as its TStoreDb.
#pragma once

#include "store/StoreDb.h"
#include "store/StoreSchema.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

class TAField;

// A physical column's value.
struct TValue {
  enum class TKind { Null, Integer, Real, Text, Blob };
  TKind kind = TKind::Null;
  int64_t i = 0;
  double r = 0;
  std::string s;  // Text or Blob

  static TValue Int(int64_t v) { return {TKind::Integer, v, 0, {}}; }
  static TValue Real(double v) { return {TKind::Real, 0, v, {}}; }
  static TValue Text(std::string v) { return {TKind::Text, 0, 0, std::move(v)}; }
  static TValue Blob(std::string v) { return {TKind::Blob, 0, 0, std::move(v)}; }
  bool IsNull() const { return kind == TKind::Null; }
  // Numeric reading: null and text read as 0, real is truncated.
  int64_t AsInt() const;
  double AsReal() const;
  // Bytes of a text or blob; "" otherwise.
  const std::string& Bytes() const;
  bool operator==(const TValue&) const = default;
};

// Binds a column value to parameter p of a statement, by its kind.
void BindValue(TStoreStatement& st, int p, const TValue& v);
// Reads result column c of a statement as a value of the column's type (null
// stays null).
TValue ColumnValue(const TStoreStatement& st, int c, TColumnType type);

class TMTable {
public:
  enum class TState { Inactive, Browse, Edit, Insert };

  TMTable(TStoreDb& db, TStoreFile file, int recTypeLo, int recTypeHi);
  ~TMTable();
  TMTable(const TMTable&) = delete;
  TMTable& operator=(const TMTable&) = delete;

  TStoreDb& Db() const { return db_; }
  TStoreFile File() const { return file_; }
  int RecTypeLo() const { return lo_; }
  int RecTypeHi() const { return hi_; }
  // Compressed memos of this table are stored raw below this many bytes.
  int BlobBlockSize() const { return StoreBlobBlockSize(file_); }

  // Restricts the table to records whose integer column has this value (for
  // example Folder). Takes effect at the next First.
  void SetFilter(const std::string& column, int64_t value);
  void ClearFilter();

  void Open();   // Browse, positioned on the first record
  // Browse without a walk: no current record until Locate (record sets keep
  // their own cursors and use the table for the current record only).
  void OpenUnpositioned();
  void Close();  // Inactive
  bool Active() const { return state_ != TState::Inactive; }
  TState State() const { return state_; }

  // The walk over the range in primary-index order.
  void First();
  void Next();
  bool Eof() const { return !hasRecord_; }
  // Makes the record with this key (rowid) current when it lies in the range;
  // false (and the current record unchanged) otherwise.
  bool Locate(int64_t recKey);

  void Insert();  // a new record: all columns null, RecType = low end, filter column set
  void Edit();
  void Post();
  void Cancel();
  void Delete();  // then the next record of the walk is current (or Eof)

  // Posts an edit as a merge with what the store holds now, in one write
  // transaction: the current stored row is read again, and only the columns
  // this edit changed are written over it. Flags merges bit by bit (only the
  // bits this edit flipped), AddInfo tag by tag (only the tags this edit
  // changed; a blob that is not readable as AddInfo is taken whole). Returns
  // the row as it was stored just before the write (as Value() columns).
  // Needs Edit state; raises EStoreError when the record is gone. Nothing
  // written when the edit changed nothing (the stored row is returned).
  // changed (when given) tells whether anything was written.
  std::vector<TValue> PostMerged(bool* changed = nullptr);
  // True when the record being edited or inserted differs from the one read.
  bool Modified() const { return (state_ == TState::Edit || state_ == TState::Insert) && values_ != saved_; }
  // The values as they were when Edit began.
  const std::vector<TValue>& SavedValues() const { return saved_; }

  // Makes a row read elsewhere (a record set's cursor, same columns, memo
  // columns left out) the current record, as Locate would. row receives the
  // previous values (a buffer to reuse). Columns marked in skipped were not
  // read with the row: like memos, they are read when first asked for.
  void Adopt(int64_t rowid, std::vector<TValue>&& row, const std::vector<bool>* skipped = nullptr);
  // Memo columns (Header, Text, Stream) are read when first asked for, not
  // with the row: walking a folder does not read mail bodies.
  static bool IsMemoColumn(const TColumnDef& c);

  // Key (rowid) of the current record; 0 while inserting before Post.
  int64_t RecKey() const { return rowid_; }
  bool HasRecord() const { return hasRecord_; }

  // Physical columns. SetValue needs Edit or Insert; a text is cut to its
  // column's size in characters.
  int ColumnIndex(const std::string& name) const;  // -1 when none
  const TValue& Value(int column) const;
  void SetValue(int column, TValue value);
  const TColumnDef& Column(int column) const { return columns_[static_cast<size_t>(column)]; }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }

  // The AddInfo cache: the current record's blob ("" when it has none).
  const std::string& GetAddInfoCache();
  // Replaces the cache (the caller also stores the blob in the field).
  void SetAddInfoCache(std::string blob);
  void DropAddInfoCache();
  bool HasAddInfoCache() const { return cache_.has_value(); }

  // Declares a logical field (replacing a field of the same name) and returns it.
  TAField& AddFieldDef(std::unique_ptr<TAField> field);
  TAField& FieldByName(const std::string& name) const;  // EStoreError when unknown
  TAField* FindField(const std::string& name) const;

  // Raises EStoreError unless the table is in Edit or Insert.
  void CheckEditing(const char* method) const;

private:
  void RequireActive(const char* method) const;
  void RequireBrowse(const char* method) const;
  bool Load(int64_t rowid);
  bool ReadRow(int64_t rowid, std::vector<TValue>& out, bool full);
  void LoadColumn(int column) const;
  void LoadAllMemos() const;
  void WriteRow(bool insert);
  void WriteColumns(const std::vector<bool>& mask);
  TStoreStatement& Cached(std::unique_ptr<TStoreStatement>& slot, const std::string& sql);
  void LoadWalkPosition();
  std::string Table() const;

  TStoreDb& db_;
  TStoreFile file_;
  int lo_, hi_;
  std::span<const TColumnDef> columns_;
  std::optional<std::pair<int, int64_t>> filter_;  // column, value
  TState state_ = TState::Inactive;

  mutable std::vector<TValue> values_;
  std::vector<TValue> saved_;
  mutable std::vector<bool> pending_;  // columns not read yet (memos, columns a walk left out)
  std::vector<bool> savedPending_;
  int64_t rowid_ = 0, savedRowid_ = 0;
  bool hasRecord_ = false, savedHasRecord_ = false;
  std::vector<int64_t> walk_;  // keys of the walk, from First
  bool walking_ = false;       // First has run since OpenUnpositioned: Post keeps the walk
  size_t walkPos_ = 0;

  std::optional<std::string> cache_;
  // Prepared once per table: the row read, the insert and the update.
  std::unique_ptr<TStoreStatement> readStmt_, readFullStmt_, insertStmt_, updateStmt_;
  mutable std::map<int, std::unique_ptr<TStoreStatement>> memoStmts_;
  std::map<std::string, std::unique_ptr<TStoreStatement>> updateStmts_;  // by column set
  std::map<std::string, std::unique_ptr<TAField>> fields_;
};

}  // namespace velmor
