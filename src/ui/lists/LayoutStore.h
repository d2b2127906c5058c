// Where the column layouts live: each folder's Layout field. A folder
// without a stored layout shows the columns of its nearest ancestor that has
// one; the display settings are resolved along the same ancestors (a mail
// folder's ancestor is its ParentKey folder, a support folder's its owner
// Folder).
//
// Threads: the GUI thread, on the main data thread's connection.
#pragma once

#include "store/StoreDb.h"
#include "ui/lists/ColLayout.h"

#include <cstdint>
#include <string>

namespace velmor::ui::lists {

struct TFolderLayout {
  TColLayout layout;            // what the list shows
  TEffectiveDisplay effective;  // the display settings as shown
  TEffectiveDisplay inherited;  // what the folder would show with none of its own
  bool own = false;             // the columns are the folder's own
};

// The folder's stored Layout bytes ("" when none or no such folder).
std::string ReadLayoutBytes(TStoreDb& db, int64_t folder);
// Stores bytes as the folder's Layout; false when there is no such folder.
bool WriteLayoutBytes(TStoreDb& db, int64_t folder, const std::string& bytes);

// The Recently Received list's stored layout (the system record's RRLayout;
// "" when none) and storing it; false when there is no system record.
std::string ReadRRLayoutBytes(TStoreDb& db);
bool WriteRRLayoutBytes(TStoreDb& db, const std::string& bytes);

// The layout a list shows for folder, by set.
TFolderLayout LoadFolderLayout(TStoreDb& db, int64_t folder, const TColLayoutSet& set);
// Stores layout as the folder's own.
bool StoreFolderLayout(TStoreDb& db, int64_t folder, const TColLayout& layout);

}  // namespace velmor::ui::lists
