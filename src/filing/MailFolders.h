// The mail-folder tree as the analyzer reads it: a folder and its sub-folders
// depth first, and the keyword folders.
//
// Threads: as the TStoreDb / table given.
#pragma once

#include "store/MTable.h"
#include "store/StoreDb.h"
#include "text/TextUtils.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor {

// folder, then its sub-folders depth first (the children of each folder in
// the folder table's order). A folder met a second time (the parent links of
// the store form a cycle) is not walked again.
std::vector<int64_t> FolderAndSubfolders(TStoreDb& db, int64_t folder);

// A mail folder whose Keywords field lists keywords, with them sorted.
struct TKeywordFolder {
  int64_t key = 0;
  TStringList keywords;
};

// Every keyword folder, in the folder table's order. folders: a table of the
// mail folders (DeclareFolderFields, MailFolders), walked from the start.
std::vector<TKeywordFolder> LoadKeywordFolders(TMTable& folders);

// The keyword folder a subject with these keywords belongs to: each folder
// scores +1 per keyword of its list that the subject has and -1 per keyword
// it lacks; among folders with at least one keyword in common the highest
// score wins, the first in the list on a tie. Nothing when none matches.
std::optional<int64_t> BestKeywordFolder(const std::vector<TKeywordFolder>& folders,
                                         const TStringList& subjectKeywords);

}  // namespace velmor
