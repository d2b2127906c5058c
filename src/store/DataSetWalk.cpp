// TMDataSet: ranges, index orders, walking, Locate and counts.
#include "store/DataSet.h"

#include "store/FieldNames.h"

namespace velmor {

// Always descending. A column the range fixes is left out (withFolder drops Folder, withParent
// drops ParentKey), followed by CreateDateTime for mail or SortOrder otherwise, and RecKey last.
// Example: a mail set limited to one folder orders by ParentKey, CreateDateTime, RecKey.
TMOrder TMDataSet::NaturalOrder(bool withFolder, bool withParent) const {
  TMOrder o;
  o.descending = true;
  if (!withFolder) o.columns.push_back(fld::Folder);
  if (!withParent) o.columns.push_back(fld::ParentKey);
  o.columns.push_back(File() == TStoreFile::Mail ? fld::CreateDateTime : fld::SortOrder);
  o.columns.push_back(fld::RecKey);
  return o;
}

TMOrder TMDataSet::IndexOrder() const { return NaturalOrder(false, false); }

// Fewer values than the index order has columns are allowed, but more raise EStoreError: the flat
// order has four columns, so five start values fail. The range is kept while inactive and applied
// only when active, on the first record.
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

// A custom range takes precedence over the folder and parent limits. Either way the current record
// is cleared, so the caller must position again.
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

// Resolves to the optional overload: clears the custom range and both limits, leaving only the
// record type.
void TMDataSet::ApplyRecTypeRange() { SetRange(std::nullopt, std::nullopt); }

void TMDataSet::SetRange(std::optional<int64_t> folder, std::optional<int64_t> parent) {
  customRange_.reset();
  rangeFolder_ = folder;
  rangeParent_ = parent;
  if (GetActive()) ApplyRanges();
}

void TMDataSet::UseSortedOrder(bool sorted, bool descending) {
  sorted_ = sorted;
  descending_ = descending;
  if (GetActive()) ApplyRanges();
}

void TMDataSet::DropPages() {
  if (top_) top_->DropPage();
}

// Eof means no row while the cursor is not at the edge the walk starts from (its end when walking
// backwards); Bof is no row at that edge.
bool TMDataSet::IsEof() {
  TMCursor& c = CurrentCursor();
  return !c.HasRow() && !(Backwards() ? c.AtEnd() : c.AtStart());
}

bool TMDataSet::IsBof() {
  TMCursor& c = CurrentCursor();
  return !c.HasRow() && (Backwards() ? c.AtEnd() : c.AtStart());
}

// When the set walks backwards the first move uses backward, and the later steps keep that
// direction. Example: Next on a backwards set calls IndexPrior, then IndexPrior again for each
// rejected record. If nothing is accepted, the set has no current record.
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

void TMDataSet::Refresh() {
  if (!GetActive()) return;
  DropPages();
  // The record is reloaded only in Browse, so an edit or insert in progress keeps its values.
  if (hasRecord_ && Table().State() == TMTable::TState::Browse) LoadCurrent(GetRecKey());
}

}  // namespace velmor
