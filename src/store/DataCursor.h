// A keyset cursor: one range of a store table (a record type, optionally a
// folder, optionally a parent key or "below the top level"), walked in one
// index order. The position is the current row's values of the order
// columns, so the cursor survives changes of other rows and even the removal
// of its own row: Next and Prior go on from where the row was.
//
// Every step is one indexed query: "(c1, c2) > (?, ?) ORDER BY c1, c2 LIMIT 1"
// (row values); positions are counted. The order columns (the record set
// guarantees they are never null) come from the fixed column table only.
//
// Threads: as its TStoreDb.
#pragma once

#include "store/MTable.h"
#include "store/StoreDb.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

struct TMRange {
  enum class TParent { Any, Equal, BelowTop };  // BelowTop: ParentKey >= 1
  int recType = 0;
  std::optional<int64_t> folder;
  TParent parent = TParent::Any;
  int64_t parentKey = 0;
  // Bounds on the leading columns of `bounded` (names from StoreColumns),
  // inclusive, compared as row values: from <= (c1, .., cn) <= to, where n is
  // the number of values given. Empty: unbounded on that side.
  std::vector<const char*> bounded;
  std::vector<TValue> from, to;
  static constexpr size_t kMaxBounds = 8;
};

// An index order: columns (names from StoreColumns) in index order, all
// ascending or all descending.
struct TMOrder {
  std::vector<const char*> columns;
  bool descending = false;
};

class TMCursor {
public:
  TMCursor(TStoreDb& db, TStoreFile file);

  void SetRange(const TMRange& range);
  const TMRange& Range() const { return range_; }
  void SetOrder(const TMOrder& order);
  const TMOrder& Order() const { return order_; }

  // Moves in index order; false (and the cursor off the range at that end)
  // when there is no such row.
  bool IndexFirst();
  bool IndexLast();
  bool IndexNext();
  bool IndexPrior();
  // Positions on key when it lies in the range.
  bool Seek(int64_t key);
  // 0-based index position of the current row (of where it was).
  int64_t IndexPosition();
  bool IndexNth(int64_t n);
  int64_t Count();
  // Keys of the range in index order (used for whole-range work).
  std::vector<int64_t> Keys();

  // Moves the current row's columns (memo columns and skipped columns left
  // null) into row, when the last step read them and nobody took them yet;
  // false otherwise. Steps read pages of PageRows() rows ahead (by default
  // about a screenful of a mail list) and walk them from memory until the
  // page ends or DropPage is called (the record set calls it after its own
  // changes and on Refresh).
  bool TakeRow(std::vector<TValue>& row);
  void DropPage() { page_.clear(); pageAt_ = 0; }
  static constexpr int kPage = 64;
  static constexpr int kMaxPageRows = 1000;
  // Rows read per page (1..kMaxPageRows): a caller that shows n rows asks for n.
  void SetPageRows(int rows);
  int PageRows() const { return pageRows_; }
  // Columns (flags by column index) the pages leave out: a walk that reads
  // only some columns does not pay for the others. Memo columns are always
  // left out, the order columns never. Empty: only the memos.
  void SetSkippedColumns(std::vector<bool> skip);
  // The columns the pages leave out (memos included), by column index.
  const std::vector<bool>& SkippedColumns() const { return skipped_; }

  bool HasRow() const { return hasRow_; }
  int64_t Key() const { return key_; }
  // Off the range: after the end (Eof) or before the start (Bof).
  bool AtEnd() const { return atEnd_; }
  bool AtStart() const { return atStart_; }
  void Invalidate() {
    hasRow_ = false;
    atEnd_ = atStart_ = false;
    positioned_ = false;
    DropPage();
  }

private:
  std::string Where() const;
  int BindRange(TStoreStatement& st) const;
  TStoreStatement& Statement(const std::string& sql);
  bool Step(const std::string& sql, bool bindPosition, std::optional<int64_t> offset = std::nullopt);
  // Reads up to kPage rows of sql into the page; true when one came.
  bool Page(const std::string& sql, bool bindPosition, bool forward);
  bool FromPage(bool forward);
  bool Edge(bool forward);
  bool Move(bool forward);
  std::string Select() const;
  std::string Columns() const;
  std::string OrderBy(bool reverse) const;
  std::string Limit() const;
  // Recomputes skipped_ from the requested columns, the memos and the order.
  void UpdateSkipped();

  TStoreDb& db_;
  TStoreFile file_;
  TMRange range_;
  TMOrder order_;
  std::vector<TColumnType> types_;
  std::vector<size_t> orderColumns_;  // index of each order column among the file's columns
  std::vector<bool> skipRequested_, skipped_;
  int pageRows_ = kPage;
  std::map<std::string, std::unique_ptr<TStoreStatement>> statements_;
  bool hasRow_ = false, positioned_ = false, atEnd_ = false, atStart_ = false;
  int64_t key_ = 0;
  std::vector<TValue> position_;
  struct TPageRow {
    int64_t key;
    std::vector<TValue> row;
    bool taken = false;
  };
  // Makes page row i current: its key and its position.
  void EnterPageRow(size_t i);
  std::vector<TPageRow> page_;
  size_t pageAt_ = 0;
  bool pageForward_ = true;
  bool rowValid_ = false;
};

}  // namespace velmor
