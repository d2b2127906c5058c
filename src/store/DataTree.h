// TMDataTree: a record set shown as trees of threads through ParentKey. Two
// cursors walk it: the top cursor over the top-level records (ParentKey 0) and
// the child cursor over the records below one parent (or, with the child
// range -1, over every record below the top level). The current record is
// the current cursor's; at top tells which one that is.
//
// Walking order: the top level in the set's index order (backwards when
// descending); children always in the tree's natural order.
//
// Threads: as TMDataSet.
#pragma once

#include "store/DataSet.h"

namespace velmor {

class TMDataTree : public TMDataSet {
public:
  explicit TMDataTree(std::string name);

  void SetActive(bool active) override;
  int64_t GetRootKey() override;
  // Locate (TMDataSet) finds the key among the top-level records first, else
  // among all records below the top level (the child cursor then shows them
  // all and the top cursor is re-synchronised on leaving them).
  int64_t TotalCount() override;
  int64_t TopCount() override;
  int64_t TopTableCount() { return TopCount(); }

  // Top level.
  virtual void FirstTop();
  virtual void NextTop();
  virtual void PriorTop();
  // 0-based position of the current top-level record in the walking order.
  virtual int64_t GetTopRecNo();
  virtual void SetTopRecNo(int64_t n);
  // The standard top level (ends a SetRange).
  void ApplyTopRange();
  // "ParentKey;RecKey" ascending.
  TMOrder IndexOrder() const override;
  bool LocateTop(int64_t key);

  // Children: parent key, or -1 for every record below the top level of the
  // set's scope. Makes the child cursor current, on its first record.
  void ApplyChildRange(int64_t parent);
  int64_t ChildRange() const { return childRange_; }
  bool LocateChild(int64_t key);
  // After a parent change through the child cursor: puts the top cursor on
  // the record's top-level ancestor, restores the child range and finds the
  // record there again.
  void SyncTop();
  void ReturnToTop();
  bool AtTop() const { return atTop_; }

  void Insert() override;

protected:
  bool IsTree() const override { return true; }
  bool SeekKey(int64_t key) override;
  // Makes the child cursor show every record below the top level (range -1).
  void ShowAllBelowTop();
  bool Backwards() const override { return descending_ && atTop_; }
  TMCursor& CurrentCursor() override { return atTop_ ? *top_ : *child_; }
  void ApplyRanges() override;
  void SetUpCursors() override;
  void DropPages() override {
    TMDataSet::DropPages();
    if (child_) child_->DropPage();
  }
  // ---- hooks
  // The top cursor's range and order; read by ApplyRanges and ApplyTopRange.
  // Folder trees: the folder's top level, sorted or in the primary index order.
  virtual TMRange TopRange() const;
  virtual TMOrder TopOrder() const;
  // The child cursor's range and order for a parent key (-1: every record
  // below the top level); read by AimChildCursor and TotalCount. Folder
  // trees: within their ChildScope.
  virtual TMRange ChildRangeFor(int64_t parent) const;
  virtual TMOrder ChildOrder(int64_t parent) const;
  // Points the child cursor at childRange_.
  void AimChildCursor();

  std::unique_ptr<TMCursor> child_;
  bool atTop_ = true;
  bool parentMoved_ = false;
  int64_t childRange_ = -1;
};

}  // namespace velmor
