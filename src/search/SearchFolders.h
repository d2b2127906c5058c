// The folders one mail search covers, in the order it searches them.
//
// A start folder that is a mail folder is searched first under its own name;
// with subfolders, the mail folders below it follow depth first, each in the
// folder table's order and each followed (with bins) by the recycle bin that
// belongs to it (the bin record whose Folder is that folder's key), before
// its own subfolders. The start folder's own bin is never searched. A start
// folder that is a recycle bin is searched alone; any other key yields
// nothing.
//
// Folder records whose parents form a cycle are each visited once: the walk
// keeps the set of folders already visited and never enters one twice.
//
// Threads: as the TStoreDb passed in.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velmor {

struct TSearchFolder {
  int64_t Key = 0;
  std::string Name;  // FolderName
  bool Bin = false;  // a recycle-bin folder
};

// Calls visit for each folder to search, in order, until visit returns false.
// Returns false when visit stopped the walk.
bool WalkSearchFolders(TStoreDb& db, int64_t startFolder, bool withSubFolders, bool withBins,
                       const std::function<bool(const TSearchFolder&)>& visit);

}  // namespace velmor
