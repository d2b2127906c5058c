// Folder helpers of velmorctl's import and export commands.
#pragma once

#include "store/MTable.h"
#include "store/StoreDb.h"
#include "store/StoreSchema.h"

#include <string>
#include <vector>

namespace velmorctl {

// Whether a folder that holds mail (a mail folder or a bin) has this key.
inline bool MailFolderExists(velmor::TStoreDb& db, int64_t folder) {
  velmor::TMTable folders(db, velmor::TStoreFile::Support, velmor::rtMailFolder, velmor::rtBinFolder);
  folders.OpenUnpositioned();
  return folders.Locate(folder);
}

// Keys of the folder's mail in the order it was stored.
inline std::vector<int64_t> FolderMailKeys(velmor::TStoreDb& db, int64_t folder) {
  std::string sql = std::string("SELECT RecKey FROM ") + velmor::StoreSchemaName(velmor::TStoreFile::Mail) + "." +
                    velmor::StoreTableName(velmor::TStoreFile::Mail) +
                    " WHERE RecType = 0 AND Folder = ?1 ORDER BY RecKey";
  velmor::TStoreStatement st(db, sql);
  st.Bind(1, folder);
  std::vector<int64_t> keys;
  while (st.Step()) keys.push_back(st.Int(0));
  return keys;
}

}  // namespace velmorctl
