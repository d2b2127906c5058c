// The contacts or rules folder that serves a mail folder: found by walking
// from the mail folder up through its parents.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>

namespace velmor {

// The first folder of record type recType (lowest key) whose Folder field is
// the mail folder visited, walking from mailFolder up through its parents.
// A recycle-bin folder is first replaced by the folder of its own Folder
// field. The walk gives rootServer when it reaches In (key 1), a missing
// parent, or a folder it has already visited (a loop in the parents, which a
// damaged store can hold). 0 when mailFolder is neither a mail folder nor a
// bin.
int64_t ServingFolderOf(TStoreDb& db, int64_t mailFolder, int recType, int64_t rootServer);

}  // namespace velmor
