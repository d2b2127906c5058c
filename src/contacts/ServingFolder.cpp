/*
 * Finds the folder of type recType that serves a mail folder, using three statements cached on the
 * db: one reads the start record, one looks for a serving record pointing at a folder, one climbs
 * ParentKey. Every statement is Reset after use so the cached object can be bound again.
 */
#include "contacts/ServingFolder.h"

#include "store/StoreSchema.h"

#include <unordered_set>

namespace velmor {

int64_t ServingFolderOf(TStoreDb& db, int64_t mailFolder, int recType, int64_t rootServer) {
  TStoreStatement& kind = db.Cached("SELECT RecType, Folder, ParentKey FROM main.Support WHERE RecKey = ?1");
  kind.Bind(1, mailFolder);
  if (!kind.Step()) return 0;
  const int64_t type = kind.Int(0);
  // A bin is replaced by the folder its Folder field names.
  int64_t k = type == rtBinFolder ? kind.Int(1) : mailFolder;
  kind.Reset();
  // Checked after Reset so the cached statement is reusable even on this early return.
  if (type != rtMailFolder && type != rtBinFolder) return 0;

  TStoreStatement& server =
      db.Cached("SELECT RecKey FROM main.Support WHERE RecType = ?1 AND Folder = ?2 ORDER BY RecKey LIMIT 1");
  TStoreStatement& parent = db.Cached("SELECT ParentKey FROM main.Support WHERE RecType = 0 AND RecKey = ?1");
  std::unordered_set<int64_t> seen;
  // seen records every visited key, so a parent cycle ends the loop instead of repeating.
  while (k != kInFolderKey && seen.insert(k).second) {
    server.Bind(1, static_cast<int64_t>(recType)).Bind(2, k);
    const bool found = server.Step();
    const int64_t key = found ? server.Int(0) : 0;
    server.Reset();
    if (found) return key;
    parent.Bind(1, k);
    const bool hasParent = parent.Step();
    k = hasParent ? parent.Int(0) : 0;
    parent.Reset();
    // A folder with no record at its parent key ends the walk at rootServer.
    if (!hasParent) break;
  }
  return rootServer;
}

}  // namespace velmor
