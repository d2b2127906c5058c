// The structural check of the store file and the rescue of a damaged one.
//
// Salvage copies every row of the three tables that can still be read into
// a fresh store file keyed with the same key, builds that file's text index
// from those rows when the store had one (the index itself is never copied:
// its pages may be the damaged ones), then puts the file in place of the damaged one, which stays
// beside it as a backup (mode 0600). Rows are read by rowid: where a
// read hits a damaged page the copy steps past it, key by key, and goes on
// behind it, so only rows on damaged pages are lost.
//
// The store is never without a working copy: the fresh file is complete and
// checked before anything is renamed, the backup is a second name of the
// damaged file (a hard link, made before the swap), and the swap is one
// rename.
#pragma once

#include "maintenance/RepairFunctions.h"

#include <functional>
#include <string>
#include <vector>

namespace velmor {

struct TIntegrityReport {
  bool Ok = false;
  // The engine's findings ("ok" aside), or the error that stopped the check.
  std::vector<std::string> Problems;
};

// PRAGMA integrity_check; an engine error during the check counts as damage.
TIntegrityReport CheckIntegrity(TStoreDb& db);

struct TSalvageResult {
  int64_t RowsKept = 0;
  int64_t DamagedSpots = 0;  // reads that failed and were stepped past
  std::string BackupPath;
};

// Salvages the store of `context` (held exclusively, no connection open) and
// moves the new file into place; the context's hold then is on the new file.
// progress gets 0..100 for each of the three tables in turn.
TSalvageResult SalvageStore(TRepairContext& context, const std::function<void(int table, int percent)>& progress);

}  // namespace velmor
