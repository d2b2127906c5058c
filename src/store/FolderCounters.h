// The unread counters of folders. A mail folder's Integer0 counts the unread
// mail in the folder itself, its Integer1 the unread mail of every mail folder
// below it; a bin's Integer0 counts its own. Counters never go below 0.
//
// A data thread moves them by each unread delta (kind 4) a record set
// announces, on its own connection and inside the change that moved the
// mail, so they commit or roll back with it; nothing else writes them.
//
// Threads: as the TStoreDb given.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>
#include <map>

namespace velmor {

// Adds delta to the folder's own counter and, for a mail folder, to the
// "below" counter of every ancestor: inside the running transaction (joined)
// or in one of its own. Folders that do not exist (or are no mail folder or
// bin) are left alone.
void ApplyFolderUnreadDelta(TStoreDb& db, int64_t folderKey, int delta);

struct TFolderCounters {
  int64_t own = 0;    // Integer0
  int64_t below = 0;  // Integer1 (mail folders)
  bool operator==(const TFolderCounters&) const = default;
};

// The counters as stored, per folder key (mail folders and bins).
std::map<int64_t, TFolderCounters> StoredFolderCounters(TStoreDb& db);
// The counters as the mail says they should be.
std::map<int64_t, TFolderCounters> CountFolderUnread(TStoreDb& db);

}  // namespace velmor
