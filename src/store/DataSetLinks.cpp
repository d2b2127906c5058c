/*
 * Answers parent-link questions for one record type by querying the store table directly: a
 * record's parent, the root of its thread, its children, whether some ancestor matches a
 * predicate, and whether a new parent link is allowed. Each query has its own statement, prepared
 * on first use and reset for reuse. RootOf caches roots for as long as the file's row epoch stays
 * the same. Climbing more than kMaxThreadDepth steps, or meeting a child twice while walking down,
 * raises ETreeOutOfSynch.
 */
#include "store/DataSetLinks.h"

#include "platform/EVelmor.h"
#include "store/FieldNames.h"

#include <set>

namespace velmor {

TMParentLinks::TMParentLinks(TStoreDb& db, TStoreFile file, int recType, std::string name)
    : db_(db), file_(file), recType_(recType), name_(std::move(name)) {}

TMParentLinks::~TMParentLinks() = default;

TStoreStatement& TMParentLinks::Statement(std::unique_ptr<TStoreStatement>& slot, const char* sqlAfterTable,
                                          const char* columns) {
  // The statement is prepared once per slot; later calls only reset it, and callers bind, step and
  // reset it again.
  if (!slot)
    slot = std::make_unique<TStoreStatement>(db_, std::string("SELECT ") + columns + " FROM " +
                                                      StoreSchemaName(file_) + "." + StoreTableName(file_) +
                                                      sqlAfterTable);
  slot->Reset();
  return *slot;
}

int64_t TMParentLinks::ParentOf(int64_t key) {
  TStoreStatement& st = Statement(parentStmt_, " WHERE rowid = ?1 AND RecType = ?2", fld::ParentKey);
  st.Bind(1, key).Bind(2, recType_);
  // Gives -1 when no row of this record type has the key, and 0 when ParentKey is null, which
  // counts as top level.
  const int64_t p = !st.Step() ? -1 : st.IsNull(0) ? 0 : st.Int(0);
  st.Reset();
  return p;
}

int64_t TMParentLinks::RootOf(int64_t key) {
  const uint64_t epoch = db_.RowEpoch(file_);
  // The cache is cleared whenever the file's row epoch changes; an epoch of 0 turns caching off.
  if (epoch != rootsEpoch_) {
    roots_.clear();
    rootsEpoch_ = epoch;
  }
  std::vector<int64_t> walked;
  auto found = [&](int64_t root) {
    if (epoch != 0)
      for (int64_t k : walked) roots_.emplace(k, root);
    return root;
  };
  int64_t k = key;
  for (int depth = 0; depth < kMaxThreadDepth; ++depth) {
    if (epoch != 0) {
      auto it = roots_.find(k);
      if (it != roots_.end()) return found(it->second);
    }
    walked.push_back(k);
    int64_t p = ParentOf(k);
    // A record in the chain that no longer exists means the stored links are inconsistent.
    if (p < 0) throw ETreeOutOfSynch("GetRootKey", name_);
    if (p == 0) return found(k);
    k = p;
  }
  throw ETreeOutOfSynch("GetRootKey", name_);
}

std::vector<int64_t> TMParentLinks::ChildrenOf(int64_t key) {
  TStoreStatement& st = Statement(childrenStmt_, " WHERE RecType = ?1 AND ParentKey = ?2 ORDER BY rowid", "rowid");
  st.Bind(1, recType_).Bind(2, key);
  std::vector<int64_t> keys;
  while (st.Step()) keys.push_back(st.Int(0));
  st.Reset();
  return keys;
}

bool TMParentLinks::AnyAncestor(int64_t key, const char* method, const std::function<bool(int64_t)>& pred) {
  int64_t k = key;
  for (int depth = 0; depth < kMaxThreadDepth; ++depth) {
    int64_t p = ParentOf(k);
    // The key itself is not tested, and the climb ends with false at the top level or at a missing
    // record.
    if (p <= 0) return false;
    if (pred(p)) return true;
    k = p;
  }
  throw ETreeOutOfSynch(method, name_);
}

void TMParentLinks::ForEachBelow(int64_t key, const char* method, const std::function<void(int64_t)>& fn) {
  // Descendants go before their ancestors: for each record, first the
  // subtrees below each of its children, then the children themselves. An
  // explicit stack keeps a deep thread from exhausting the call stack.
  std::set<int64_t> seen{key};
  auto childrenChecked = [&](int64_t k) {
    std::vector<int64_t> kids = ChildrenOf(k);
    for (int64_t c : kids)
      if (!seen.insert(c).second) throw ETreeOutOfSynch(method, name_);
    return kids;
  };
  struct TFrame {
    std::vector<int64_t> kids;
    size_t next = 0;
  };
  std::vector<TFrame> stack;
  stack.push_back({childrenChecked(key)});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.next < top.kids.size()) {
      const int64_t child = top.kids[top.next++];
      stack.push_back({childrenChecked(child)});
      continue;
    }
    // The children are moved out before pop_back, which would leave top dangling.
    const std::vector<int64_t> kids = std::move(top.kids);
    stack.pop_back();
    for (int64_t c : kids) fn(c);
  }
}

void TMParentLinks::ValidateParent(int64_t key, int64_t parent, int64_t folder) {
  // A top-level link (parent 0) is always allowed.
  if (parent == 0) return;
  auto refuse = [&](const std::string& why) {
    throw EVelmor("Cannot set the parent", why, "SetParent", name_, false, 0, std::to_string(parent));
  };
  if (parent == key) refuse("A record cannot be its own parent.");
  TStoreStatement& st = Statement(folderStmt_, " WHERE rowid = ?1 AND RecType = ?2", fld::Folder);
  st.Bind(1, parent).Bind(2, recType_);
  const bool found = st.Step();
  const int64_t parentFolder = found ? st.Int(0) : 0;
  st.Reset();
  if (!found) refuse("The parent record does not exist.");
  if (parentFolder != folder) refuse("The parent record is in another folder.");
  // A key of 0 or less, as for a new record, has no descendants, so the climb is skipped.
  if (key <= 0) return;
  // The new parent must not lie below the record: climb from the parent.
  if (AnyAncestor(parent, "SetParent", [&](int64_t p) { return p == key; }))
    refuse("A record cannot be placed below one of its own replies.");
}

}  // namespace velmor
