// The system records of the Support table and the bin of a folder.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>
#include <string>

namespace velmor {

// Inserts whichever of the system folders 1 "In" (mail folder), 2 "Recycle
// bin" (bin of "In"), 3 "Contacts" and 4 "Rules" is missing, and the system
// record (RecType 82) when there is none, in one transaction.
void CreateSystemRecords(TStoreDb& db);

// The bin that takes the deleted mail of folder k: 2 for k <= 1; otherwise the
// bin whose Folder is k, else the bin of the nearest ancestor that has one.
// Raises ETreeOutOfSynch when a folder on the way is missing (or the parents
// form a loop) and ESupportFolderNotFound when the root is reached without a
// bin; both name the method "GetTrashCan".
int64_t GetTrashCan(TStoreDb& db, int64_t folderKey);

// Inserts the system record (RecType 82) with every field empty when there is
// none; returns whether it did. Every open of a writable store calls it.
bool EnsureSystemRecord(TStoreDb& db);

// Inserts a mail folder named name below the mail folder parent (its bin is
// the parent's until it gets its own) and returns its key. EVelmor when
// parent is no mail folder.
int64_t CreateMailFolder(TStoreDb& db, const std::string& name, int64_t parent);

// Inserts a bin (RecType 1) for the mail folder owner and returns its key.
int64_t CreateBinFolder(TStoreDb& db, const std::string& name, int64_t owner);

// Inserts a bin, rules folder or contacts folder (recType 1 to 3) owned by
// the mail folder owner and returns its key. EVelmor when owner is no mail
// folder or recType is no support folder type.
int64_t CreateSupportFolder(TStoreDb& db, int recType, const std::string& name, int64_t owner);

}  // namespace velmor
