/*
 * Builds and runs the SQL for a keyset cursor over one table range. Each query joins a select
 * list, Where, an optional row-value comparison against the remembered position, and an ORDER BY,
 * and is prepared once per distinct text in statements_. Walks read a page of up to PageRows()+1
 * rows into page_ and step through it in memory. Seek and IndexNth read a single row with Step and
 * keep no page. Where and BindRange share one parameter numbering: ?1 record type, ?2 folder, ?3
 * parent key, ?4 upward for the position or an offset, ?20 and ?30 upward for the range bounds.
 */
#include "store/DataCursor.h"

#include "store/StoreSchema.h"

namespace velmor {

// The skip flags exist from construction, so memo columns are left out even before any
// SetSkippedColumns call.
TMCursor::TMCursor(TStoreDb& db, TStoreFile file) : db_(db), file_(file) { UpdateSkipped(); }

void TMCursor::SetPageRows(int rows) {
  if (rows < 1 || rows > kMaxPageRows) throw EStoreError("A page holds 1 to 1000 rows", "SetPageRows");
  pageRows_ = rows;
  // Rows already read were fetched with the old page size, so the page is discarded; the position
  // is kept.
  DropPage();
}

void TMCursor::SetSkippedColumns(std::vector<bool> skip) {
  skipRequested_ = std::move(skip);
  UpdateSkipped();
  // Page rows read under the old flags would carry the wrong nulls, so the cursor is invalidated
  // and the next step starts again from an edge.
  Invalidate();
}

void TMCursor::UpdateSkipped() {
  const auto columns = StoreColumns(file_);
  skipped_.assign(columns.size(), false);
  for (size_t i = 0; i < columns.size(); ++i)
    skipped_[i] = TMTable::IsMemoColumn(columns[i]) || (i < skipRequested_.size() && skipRequested_[i]);
  // Order columns are forced back in because EnterPageRow takes the position from them; a skipped
  // order column would leave the position null.
  for (size_t c : orderColumns_) skipped_[c] = false;
}

// One row more than the page: a walk through PageRows() rows ends on the row
// after them (where it sees that it is done) without another query.
std::string TMCursor::Limit() const { return " LIMIT " + std::to_string(pageRows_ + 1); }

void TMCursor::SetRange(const TMRange& range) {
  // At most 8 bounded names keep the ?20..?27 block below ?30, and a side with more values than
  // bounded names would have no column to compare each value with.
  if (range.from.size() > range.bounded.size() || range.to.size() > range.bounded.size() ||
      range.bounded.size() > TMRange::kMaxBounds)
    throw EStoreError("The range has more values than its index has fields", "SetRange");
  range_ = range;
  Invalidate();
}

void TMCursor::SetOrder(const TMOrder& order) {
  order_ = order;
  types_.clear();
  orderColumns_.clear();
  const auto columns = StoreColumns(file_);
  for (const char* c : order_.columns) {
    size_t at = columns.size();
    for (size_t i = 0; i < columns.size(); ++i)
      if (std::string_view(columns[i].name) == c) at = i;
    if (at == columns.size()) throw EStoreError(std::string("No such column: ") + c, "SetOrder");
    orderColumns_.push_back(at);
    // types_ runs parallel to order_.columns and tells Step how to read each position value.
    types_.push_back(columns[at].type);
  }
  UpdateSkipped();
  Invalidate();
}

std::string TMCursor::Columns() const {
  std::string s;
  for (size_t i = 0; i < order_.columns.size(); ++i) s += std::string(i ? ", " : "") + order_.columns[i];
  return s;
}

std::string TMCursor::OrderBy(bool reverse) const {
  // The direction flips when exactly one of the two is set: an ascending order asked in reverse
  // gives DESC, a descending order asked in reverse gives ASC.
  const char* dir = order_.descending != reverse ? " DESC" : " ASC";
  std::string s;
  for (size_t i = 0; i < order_.columns.size(); ++i) s += std::string(i ? ", " : "") + order_.columns[i] + dir;
  return s;
}

std::string TMCursor::Where() const {
  std::string w = " WHERE RecType = ?1";
  if (range_.folder) w += " AND Folder = ?2";
  if (range_.parent == TMRange::TParent::Equal) w += " AND ParentKey = ?3";
  if (range_.parent == TMRange::TParent::BelowTop) w += " AND ParentKey >= 1";
  // Bounds take parameters ?20.. and ?30.. (positions use ?4..).
  auto bound = [&](size_t n, const char* op, int firstParam) {
    std::string cols, params;
    for (size_t i = 0; i < n; ++i) {
      cols += std::string(i ? ", " : "") + range_.bounded[i];
      params += std::string(i ? ", ?" : "?") + std::to_string(firstParam + static_cast<int>(i));
    }
    w += " AND (" + cols + ") " + op + " (" + params + ")";
  };
  if (!range_.from.empty()) bound(range_.from.size(), ">=", 20);
  if (!range_.to.empty()) bound(range_.to.size(), "<=", 30);
  return w;
}

int TMCursor::BindRange(TStoreStatement& st) const {
  st.Bind(1, static_cast<int64_t>(range_.recType));
  if (range_.folder) st.Bind(2, *range_.folder);
  if (range_.parent == TMRange::TParent::Equal) st.Bind(3, range_.parentKey);
  for (size_t i = 0; i < range_.from.size(); ++i) BindValue(st, 20 + static_cast<int>(i), range_.from[i]);
  for (size_t i = 0; i < range_.to.size(); ++i) BindValue(st, 30 + static_cast<int>(i), range_.to[i]);
  // Always 4, even when ?2 or ?3 was not emitted, because the parameters are numbered explicitly
  // and callers bind position or offset values from ?4 up.
  return 4;
}

TStoreStatement& TMCursor::Statement(const std::string& sql) {
  // Keyed by the full SQL text, so each distinct range shape, order, direction or column count
  // gets its own prepared statement, reused on later calls.
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<TStoreStatement>(db_, sql);
  slot->Reset();
  return *slot;
}


bool TMCursor::Step(const std::string& sql, bool bindPosition, std::optional<int64_t> offset) {
  // A single-row step reads only rowid and the order columns, so the page is dropped and rowValid_
  // cleared; TakeRow then fails and the caller reads the record itself.
  DropPage();
  rowValid_ = false;
  TStoreStatement& st = Statement(sql);
  int p = BindRange(st);
  if (bindPosition)
    for (const TValue& v : position_) BindValue(st, p++, v);
  // With bindPosition false, p is still 4, so the offset fills Seek's "rowid = ?4" or IndexNth's
  // "OFFSET ?4".
  if (offset) st.Bind(p, *offset);
  bool found = st.Step();
  if (found) {
    key_ = st.Int(0);
    position_.resize(order_.columns.size());
    for (size_t i = 0; i < order_.columns.size(); ++i) {
      int c = static_cast<int>(i + 1);
      // A null order column becomes an empty position value instead of being read as the wrong
      // type.
      if (st.IsNull(c)) {
        position_[i] = {};
        continue;
      }
      position_[i] = ColumnValue(st, c, types_[i]);
    }
  }
  st.Reset();
  return found;
}

std::string TMCursor::Select() const {
  std::string s = "SELECT rowid";
  const auto columns = StoreColumns(file_);
  // Skipped columns are selected as NULL, so column i of the file always lands at result column
  // i+1, the index Page uses.
  for (size_t i = 0; i < columns.size(); ++i) s += skipped_[i] ? std::string(", NULL") : std::string(", ") + columns[i].name;
  return s + " FROM " + StoreSchemaName(file_) + "." + StoreTableName(file_);
}

bool TMCursor::TakeRow(std::vector<TValue>& row) {
  if (!hasRow_ || !rowValid_ || pageAt_ >= page_.size()) return false;
  TPageRow& r = page_[pageAt_];
  // The page row must belong to the current key and be untaken; swap moves its values out, so a
  // second TakeRow on the same row returns false.
  if (r.key != key_ || r.taken) return false;
  row.swap(r.row);
  r.taken = true;
  return true;
}

void TMCursor::EnterPageRow(size_t i) {
  pageAt_ = i;
  const TPageRow& r = page_[i];
  key_ = r.key;
  position_.resize(orderColumns_.size());
  for (size_t c = 0; c < orderColumns_.size(); ++c) position_[c] = r.row[orderColumns_[c]];
}

bool TMCursor::Page(const std::string& sql, bool bindPosition, bool forward) {
  TStoreStatement& st = Statement(sql);
  int p = BindRange(st);
  if (bindPosition)
    for (const TValue& v : position_) BindValue(st, p++, v);
  page_.clear();
  pageAt_ = 0;
  // The page is in query order, which is reversed index order for a backward walk, so FromPage
  // continues only in the direction the page was read.
  pageForward_ = forward;
  const auto columns = StoreColumns(file_);
  page_.reserve(static_cast<size_t>(pageRows_) + 1);
  while (st.Step()) {
    TPageRow& r = page_.emplace_back();
    r.key = st.Int(0);
    r.row.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
      if (!skipped_[i]) r.row[i] = ColumnValue(st, static_cast<int>(1 + i), columns[i].type);
  }
  st.Reset();
  if (page_.empty()) return false;
  EnterPageRow(0);
  rowValid_ = true;
  return true;
}

bool TMCursor::FromPage(bool forward) {
  // With the default 64 rows the page holds up to 65: at pageAt_ 63 the walk enters row 64, and at
  // 64 it returns false so Move queries again from the position.
  if (page_.empty() || pageForward_ != forward || pageAt_ + 1 >= page_.size()) return false;
  EnterPageRow(pageAt_ + 1);
  return true;
}

static std::string Params(size_t n) {
  std::string s;
  // Position parameters start at ?4, matching BindRange's return value: n = 2 gives "?4, ?5".
  for (size_t i = 0; i < n; ++i) s += std::string(i ? ", ?" : "?") + std::to_string(4 + i);
  return s;
}

// The first row in index order (forward) or the last (backward); off the
// range at the far end when there is none.
bool TMCursor::Edge(bool forward) {
  // A backward edge reverses the order, so the last row in index order comes first in the page.
  std::string sql = Select() + Where() + " ORDER BY " + OrderBy(!forward) + Limit();
  hasRow_ = positioned_ = Page(sql, false, forward);
  (forward ? atStart_ : atEnd_) = false;
  (forward ? atEnd_ : atStart_) = !hasRow_;
  return hasRow_;
}

// The row after (forward) or before the position: from the page read ahead,
// else the next page from the position on.
bool TMCursor::Move(bool forward) {
  bool& behind = forward ? atStart_ : atEnd_;  // off the range on the side we leave
  bool& ahead = forward ? atEnd_ : atStart_;
  // Next from Bof, Prior from Eof, or any move without a position starts again at the matching
  // edge; a move past the far end stays there.
  if (behind || !positioned_) return Edge(forward);
  if (ahead) return false;
  if (FromPage(forward)) {
    hasRow_ = true;
    behind = false;
    return true;
  }
  // The comparison follows the walk: ascending forward uses " > ", ascending backward and
  // descending forward use " < ". It compares against the remembered values, so it still works
  // after the current row was deleted.
  const char* cmp = order_.descending == forward ? " < " : " > ";
  std::string sql = Select() + Where() + " AND (" + Columns() + ")" + cmp + "(" + Params(order_.columns.size()) +
                    ") ORDER BY " + OrderBy(!forward) + Limit();
  hasRow_ = Page(sql, true, forward);
  // With no further row the cursor goes off the range ahead but keeps its position, so a move the
  // other way restarts at that edge through the behind test.
  ahead = !hasRow_;
  behind = false;
  return hasRow_;
}

bool TMCursor::IndexFirst() { return Edge(true); }
bool TMCursor::IndexLast() { return Edge(false); }
bool TMCursor::IndexNext() { return Move(true); }
bool TMCursor::IndexPrior() { return Move(false); }

bool TMCursor::Seek(int64_t key) {
  std::string sql = std::string("SELECT rowid, ") + Columns() + " FROM " + StoreSchemaName(file_) + "." +
                    StoreTableName(file_) + Where() + " AND rowid = ?4";
  // The key goes to ?4 and is tested together with Where, so a key outside the range finds nothing
  // and leaves the flags and position unchanged.
  bool found = Step(sql, false, key);
  if (!found) return false;
  hasRow_ = positioned_ = true;
  atEnd_ = atStart_ = false;
  return hasRow_;
}

int64_t TMCursor::IndexPosition() {
  // Only rows strictly before the position in index order are counted, so the answer holds even
  // when the current row is gone; no position or Bof gives 0, and Eof gives the full count.
  if (!positioned_ || atStart_) return 0;
  if (atEnd_) return Count();
  const char* cmp = order_.descending ? " > " : " < ";
  std::string sql = "SELECT COUNT(*) FROM " + std::string(StoreSchemaName(file_)) + "." + StoreTableName(file_) +
                    Where() + " AND (" + Columns() + ")" + cmp + "(" + Params(order_.columns.size()) + ")";
  TStoreStatement& st = Statement(sql);
  int p = BindRange(st);
  for (const TValue& v : position_) BindValue(st, p++, v);
  st.Step();
  int64_t n = st.Int(0);
  st.Reset();
  return n;
}

bool TMCursor::IndexNth(int64_t n) {
  // A negative n puts the cursor before the start and unpositioned, so the next IndexNext begins
  // at the first row.
  if (n < 0) {
    hasRow_ = false;
    atStart_ = true;
    atEnd_ = false;
    positioned_ = false;
    return false;
  }
  std::string sql = std::string("SELECT rowid, ") + Columns() + " FROM " + StoreSchemaName(file_) + "." +
                    StoreTableName(file_) + Where() + " ORDER BY " + OrderBy(false) + " LIMIT 1 OFFSET ?4";
  hasRow_ = Step(sql, false, n);
  positioned_ = hasRow_;
  atEnd_ = !hasRow_;
  atStart_ = false;
  return hasRow_;
}

int64_t TMCursor::Count() {
  std::string sql = "SELECT COUNT(*) FROM " + std::string(StoreSchemaName(file_)) + "." + StoreTableName(file_) + Where();
  TStoreStatement& st = Statement(sql);
  BindRange(st);
  st.Step();
  int64_t n = st.Int(0);
  st.Reset();
  return n;
}

std::vector<int64_t> TMCursor::Keys() {
  std::string sql = "SELECT rowid FROM " + std::string(StoreSchemaName(file_)) + "." + StoreTableName(file_) + Where() +
                    " ORDER BY " + OrderBy(false);
  TStoreStatement& st = Statement(sql);
  BindRange(st);
  std::vector<int64_t> keys;
  while (st.Step()) keys.push_back(st.Int(0));
  st.Reset();
  return keys;
}

}  // namespace velmor
