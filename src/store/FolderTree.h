// TMFolderTree: a tree of one folder's records (Folder = the set's folder).
// It notifies its lists only of its own folder's changes (and reloads), and
// sorts its top level by the folder's sort settings (see
// TMDataThread::SetFolderSortOrder): by AddSorter when sorted, in the primary
// index order otherwise; descending walks the top level backwards.
//
// Threads: as TMDataSet.
#pragma once

#include "store/DataTree.h"

#include <functional>
#include <optional>

namespace velmor {

class TMFolderTree : public TMDataTree {
public:
  // (sender, index fields, index name, is created): a handler that creates
  // the missing index sets isCreated.
  using TIndexRequired =
      std::function<void(TMFolderTree& sender, const std::string& fields, const std::string& indexName, bool& isCreated)>;

  explicit TMFolderTree(std::string name);

  int64_t GetFolder() const override { return folder_; }
  // Switches to another folder: its range, its sort order, mnkRefresh to the lists.
  virtual void SetFolder(int64_t folder);
  // Sets the folder without touching ranges or lists (before activation).
  void SetFolderKeyOnly(int64_t folder) { folder_ = folder; }
  bool AcceptsNotification(const TMDNotifyRec& rec) const override;

  // The folder's sort column and direction.
  TMDataThread::TSortOrder GetSortOrder();
  // Remembers the direction, lets the data thread sort, raises OnSortOrderChanged.
  void SetSortOrder(int column, bool descending);
  // Walks the top level by field (only sort fields of the fixed index table:
  // "AddSorter"). A missing index is asked of OnIndexRequired; without a
  // handler the previous order stays. Unknown fields raise EStoreError.
  void SetSortIndex(const std::string& field);
  void SetNaturalOrder();
  // mnkRefresh with the folder to the linked lists.
  void RefreshLinks() override;
  // The primary index "Folder;ParentKey;CreateDateTime;RecKey" (descending),
  // or the sort index "Folder;ParentKey;AddSorter;RecKey" while sorted.
  TMOrder IndexOrder() const override;

  TIndexRequired OnIndexRequired;

protected:
  TMRange TopRange() const override;
  TMOrder TopOrder() const override;
  // Within ChildScope: the folder's children in the primary index order;
  // without one: the tree's.
  TMRange ChildRangeFor(int64_t parent) const override;
  TMOrder ChildOrder(int64_t parent) const override;

  // ---- hooks
  // The folder the child cursor is limited to, read by ChildRangeFor and
  // ChildOrder: the set's Folder. Views find replies among all mails: none.
  virtual std::optional<int64_t> ChildScope() const { return folder_; }

  int64_t folder_ = 0;
};

// Creates the sort index of field on the file when the fixed index table has
// one; false when field has none (nothing is created from other text).
bool CreateSortIndex(TStoreDb& db, TStoreFile file, const std::string& field);
// Whether the sort index of field exists on the file.
bool SortIndexExists(TStoreDb& db, TStoreFile file, const std::string& field);

}  // namespace velmor
