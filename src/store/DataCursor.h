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

  // The current row's columns (memo columns left null), when the last step
  // read them; nullptr otherwise. Steps read pages of kPage rows ahead and
  // walk them from memory until the page ends or DropPage is called (the
  // record set calls it after its own changes and on Refresh).
  const std::vector<TValue>* Row() const;
  void DropPage() { page_.clear(); pageAt_ = 0; }
  static constexpr int kPage = 32;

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
  std::string Select() const;
  std::string Columns() const;
  std::string OrderBy(bool reverse) const;

  TStoreDb& db_;
  TStoreFile file_;
  TMRange range_;
  TMOrder order_;
  std::vector<TColumnType> types_;
  std::map<std::string, std::unique_ptr<TStoreStatement>> statements_;
  bool hasRow_ = false, positioned_ = false, atEnd_ = false, atStart_ = false;
  int64_t key_ = 0;
  std::vector<TValue> position_;
  struct TPageRow {
    int64_t key;
    std::vector<TValue> position, row;
  };
  std::vector<TPageRow> page_;
  size_t pageAt_ = 0;
  bool pageForward_ = true;
  bool rowValid_ = false;
};

}  // namespace velmor
