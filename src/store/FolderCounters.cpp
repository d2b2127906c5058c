#include "store/FolderCounters.h"

#include "store/FieldNames.h"
#include "store/StoreSchema.h"

#include <set>

namespace velmor {

void ApplyFolderUnreadDelta(TStoreDb& db, int64_t folderKey, int delta) {
  if (delta == 0) return;
  // Runs with every unread change (inside the change's transaction), so its
  // statements are prepared once per connection.
  TStoreTransaction t(db, TStoreTransaction::TNesting::Join);
  TStoreStatement& kind = db.Cached("SELECT RecType, ParentKey FROM main.Support WHERE RecKey = ?1 AND RecType IN (0, 1)");
  kind.Bind(1, folderKey);
  if (!kind.Step()) {
    kind.Reset();
    t.Commit();
    return;
  }
  const int64_t recType = kind.Int(0);
  int64_t parent = kind.IsNull(1) ? 0 : kind.Int(1);
  kind.Reset();
  TStoreStatement& own =
      db.Cached("UPDATE main.Support SET Integer0 = MAX(0, IFNULL(Integer0, 0) + ?1) WHERE RecKey = ?2");
  own.Bind(1, static_cast<int64_t>(delta)).Bind(2, folderKey).Step();
  own.Reset();
  if (recType == rtMailFolder) {
    TStoreStatement& below =
        db.Cached("UPDATE main.Support SET Integer1 = MAX(0, IFNULL(Integer1, 0) + ?1) WHERE RecKey = ?2");
    TStoreStatement& up = db.Cached("SELECT ParentKey FROM main.Support WHERE RecKey = ?1 AND RecType = 0");
    std::set<int64_t> seen{folderKey};
    while (parent > 0 && seen.insert(parent).second) {
      below.Reset();
      below.Bind(1, static_cast<int64_t>(delta)).Bind(2, parent).Step();
      up.Reset();
      if (!up.Bind(1, parent).Step()) break;
      parent = up.IsNull(0) ? 0 : up.Int(0);
    }
    below.Reset();
    up.Reset();
  }
  t.Commit();
}

std::map<int64_t, TFolderCounters> StoredFolderCounters(TStoreDb& db) {
  std::map<int64_t, TFolderCounters> out;
  TStoreStatement st(db, "SELECT RecKey, IFNULL(Integer0, 0), IFNULL(Integer1, 0), RecType FROM main.Support "
                         "WHERE RecType IN (0, 1)");
  while (st.Step()) out[st.Int(0)] = {st.Int(1), st.Int(3) == rtMailFolder ? st.Int(2) : 0};
  return out;
}

std::map<int64_t, TFolderCounters> CountFolderUnread(TStoreDb& db) {
  std::map<int64_t, TFolderCounters> out;
  std::map<int64_t, int64_t> parentOf;
  TStoreStatement folders(db, "SELECT RecKey, RecType, IFNULL(ParentKey, 0) FROM main.Support WHERE RecType IN (0, 1)");
  while (folders.Step()) {
    out[folders.Int(0)] = {};
    if (folders.Int(1) == rtMailFolder) parentOf[folders.Int(0)] = folders.Int(2);
  }
  TStoreStatement unread(db, "SELECT Folder, COUNT(*) FROM main.Mail WHERE RecType = 0 AND (Flags & ?1) <> 0 "
                             "GROUP BY Folder");
  unread.Bind(1, flagbit::Mask(flagbit::Unread));
  while (unread.Step()) {
    auto it = out.find(unread.Int(0));
    if (it == out.end()) continue;
    it->second.own = unread.Int(1);
  }
  for (auto& [key, parent] : parentOf) {
    const int64_t n = out[key].own;
    std::set<int64_t> seen{key};
    for (int64_t p = parent; p > 0 && parentOf.count(p) && seen.insert(p).second; p = parentOf[p]) out[p].below += n;
  }
  return out;
}

}  // namespace velmor
