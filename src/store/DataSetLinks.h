// The parent links of one record type of one store file: a record's parent,
// its top-level ancestor (root), its children, the walk over a subtree, and
// the check that a parent may be set. Read straight from the store (inside
// the running change when there is one), never through a record set's cursors.
//
// A chain longer than any real thread, a parent that is missing, or a record
// met twice in a subtree is a loop: ETreeOutOfSynch naming the method.
//
// Threads: as its TStoreDb.
#pragma once

#include "store/StoreDb.h"
#include "store/StoreSchema.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmor {

// The deepest thread the store follows: a longer chain of replies is taken
// for a damaged tree. Every walk over threads (record sets, mail commands)
// uses this one cap.
constexpr int kMaxThreadDepth = 100000;

class TMParentLinks {
public:
  // name: the record set's, for the exceptions.
  TMParentLinks(TStoreDb& db, TStoreFile file, int recType, std::string name);
  ~TMParentLinks();
  TMParentLinks(const TMParentLinks&) = delete;
  TMParentLinks& operator=(const TMParentLinks&) = delete;

  // The parent of key (0: top level); -1 when the record is missing.
  int64_t ParentOf(int64_t key);
  // The top-level ancestor of key (key itself when top-level). Inside a
  // write transaction the roots found are remembered until a row of the
  // table is updated or deleted (TStoreDb::RowEpoch), so a long chain of
  // replies growing by one record at a time is walked once per change, not
  // once per record.
  int64_t RootOf(int64_t key);
  // The children of key in key order.
  std::vector<int64_t> ChildrenOf(int64_t key);
  // Calls fn for every record below key, each record's descendants before it.
  void ForEachBelow(int64_t key, const char* method, const std::function<void(int64_t)>& fn);
  // Whether an ancestor of key satisfies pred (climbing from its parent).
  bool AnyAncestor(int64_t key, const char* method, const std::function<bool(int64_t)>& pred);
  // Raises EVelmor unless parent (0: none) can be the parent of key (0: a new
  // record) in folder: it exists, lies in that folder, and is neither key
  // nor below it.
  void ValidateParent(int64_t key, int64_t parent, int64_t folder);

private:
  TStoreStatement& Statement(std::unique_ptr<TStoreStatement>& slot, const char* sqlAfterTable, const char* columns);

  TStoreDb& db_;
  TStoreFile file_;
  int64_t recType_;
  std::string name_;
  std::unique_ptr<TStoreStatement> parentStmt_, childrenStmt_, folderStmt_;
  // Roots found under the row epoch rootsEpoch_ (record key -> root).
  std::unordered_map<int64_t, int64_t> roots_;
  uint64_t rootsEpoch_ = 0;
};

}  // namespace velmor
