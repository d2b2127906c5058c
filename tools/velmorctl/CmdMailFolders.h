// Folder helpers of velmorctl's import and export commands.
#pragma once

#include "store/FolderMail.h"
#include "store/StoreDb.h"

namespace velmorctl {

// Whether a folder that holds mail (a mail folder or a bin) has this key.
inline bool MailFolderExists(velmor::TStoreDb& db, int64_t folder) {
  return velmor::MailFolderKindOf(db, folder).has_value();
}

}  // namespace velmorctl
