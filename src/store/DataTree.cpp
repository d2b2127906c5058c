/*
 * Implements the two-cursor tree. The top cursor holds the records with ParentKey 0 in RecKey
 * order. The child cursor holds either one parent's children in RecKey order or every record below
 * the top in ParentKey, RecKey order. atTop_ picks the cursor that walks and loads. parentMoved_
 * marks that a seek found a record below the top without moving the top cursor to its root;
 * SyncTop repairs this through Links().RootOf. Ranges and orders come from virtual hooks that
 * subclasses narrow.
 */
#include "store/DataTree.h"

#include "store/FieldNames.h"

namespace velmor {

TMDataTree::TMDataTree(std::string name) : TMDataSet(std::move(name)) { SetHasChildren(true); }

// The child cursor exists before the base activation and is dropped before the base deactivation,
// since ApplyRanges dereferences child_.
void TMDataTree::SetActive(bool active) {
  if (active == GetActive()) return;
  if (!active) child_.reset();
  else {
    child_ = std::make_unique<TMCursor>(Db(), File());
    SetUpCursor(*child_);
  }
  TMDataSet::SetActive(active);
}

TMRange TMDataTree::TopRange() const {
  TMRange r;
  r.recType = RecType();
  r.parent = TMRange::TParent::Equal;
  r.parentKey = 0;
  return r;
}

TMOrder TMDataTree::TopOrder() const { return TMOrder{{fld::RecKey}, false}; }

TMRange TMDataTree::ChildRangeFor(int64_t parent) const {
  TMRange r;
  r.recType = RecType();
  if (parent < 0) {
    r.parent = TMRange::TParent::BelowTop;
  } else {
    r.parent = TMRange::TParent::Equal;
    r.parentKey = parent;
  }
  return r;
}

TMOrder TMDataTree::ChildOrder(int64_t parent) const {
  // Across all records below the top, ParentKey comes first so each parent's children stay
  // together.
  if (parent < 0) return TMOrder{{fld::ParentKey, fld::RecKey}, false};
  return TMOrder{{fld::RecKey}, false};
}

TMOrder TMDataTree::IndexOrder() const { return TMOrder{{fld::ParentKey, fld::RecKey}, false}; }

void TMDataTree::SetUpCursors() {
  if (child_) SetUpCursor(*child_);
  TMDataSet::SetUpCursors();
}

void TMDataTree::ApplyRanges() {
  top_->SetRange(customRange_ ? *customRange_ : TopRange());
  top_->SetOrder(customRange_ ? customOrder_ : TopOrder());
  AimChildCursor();
  atTop_ = true;
  parentMoved_ = false;
  ClearCurrent();
}

void TMDataTree::ApplyTopRange() {
  customRange_.reset();
  top_->SetRange(TopRange());
  top_->SetOrder(TopOrder());
  atTop_ = true;
  ClearCurrent();
}

int64_t TMDataTree::GetRootKey() {
  if (!hasRecord_) return 0;
  return Links().RootOf(GetRecKey());
}

bool TMDataTree::LocateTop(int64_t key) {
  if (!top_->Seek(key)) return false;
  atTop_ = true;
  parentMoved_ = false;
  return LoadCurrent(key) && Accepted();
}

bool TMDataTree::LocateChild(int64_t key) {
  if (!child_->Seek(key)) return false;
  atTop_ = false;
  return LoadCurrent(key) && Accepted();
}

void TMDataTree::AimChildCursor() {
  child_->SetRange(ChildRangeFor(childRange_));
  child_->SetOrder(ChildOrder(childRange_));
}

void TMDataTree::ShowAllBelowTop() {
  childRange_ = -1;
  AimChildCursor();
}

// The top level is tried first; otherwise the child range becomes -1, replacing any earlier one.
// Example: a reply under root 7 is found by the child cursor while the top cursor stays put, so
// parentMoved_ is set.
bool TMDataTree::SeekKey(int64_t key) {
  parentMoved_ = false;
  if (top_->Seek(key)) {
    atTop_ = true;
    return true;
  }
  ShowAllBelowTop();
  if (!child_->Seek(key)) return false;
  atTop_ = false;
  parentMoved_ = true;
  return true;
}

int64_t TMDataTree::TopCount() { return top_->Count(); }

int64_t TMDataTree::TotalCount() {
  // A temporary cursor counts the lower levels, so the child cursor keeps its range and position.
  TMCursor below(Db(), File());
  below.SetRange(ChildRangeFor(-1));
  below.SetOrder(ChildOrder(-1));
  return top_->Count() + below.Count();
}

void TMDataTree::ReturnToTop() {
  if (atTop_) return;
  SyncTop();
  atTop_ = true;
  if (top_->HasRow()) LoadCurrent(top_->Key()); else hasRecord_ = false;
}

void TMDataTree::SyncTop() {
  // Nothing is done at the top, without a record, or unless SeekKey went below the top.
  if (atTop_ || !parentMoved_ || !hasRecord_) return;
  const int64_t key = GetRecKey();
  const int64_t root = Links().RootOf(key);
  top_->Seek(root);
  AimChildCursor();
  child_->Seek(key);
  parentMoved_ = false;
}

void TMDataTree::FirstTop() {
  atTop_ = true;
  parentMoved_ = false;
  First();
}

void TMDataTree::NextTop() {
  // From a record below the top, the walk goes on after its top-level ancestor.
  ReturnToTop();
  Next();
}

void TMDataTree::PriorTop() {
  ReturnToTop();
  Prior();
}

int64_t TMDataTree::GetTopRecNo() {
  const int64_t p = top_->IndexPosition();
  // Descending mirrors the index position: with 10 top records, position 2 is number 7.
  // SetTopRecNo inverts it the same way.
  return descending_ ? top_->Count() - 1 - p : p;
}

void TMDataTree::SetTopRecNo(int64_t n) {
  atTop_ = true;
  parentMoved_ = false;
  const int64_t p = descending_ ? top_->Count() - 1 - n : n;
  if (top_->IndexNth(p)) LoadCurrent(top_->Key()); else hasRecord_ = false;
}

void TMDataTree::ApplyChildRange(int64_t parent) {
  childRange_ = parent < 0 ? -1 : parent;
  AimChildCursor();
  atTop_ = false;
  parentMoved_ = false;
  First();
}

void TMDataTree::Insert() {
  atTop_ = true;
  TMDataSet::Insert();
}

}  // namespace velmor
