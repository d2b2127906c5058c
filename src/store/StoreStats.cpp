/*
 * Gathers per-file counts for the store by walking kAllStoreFiles, reading each file's user
 * version, record counts per RecType and next generated key.
 */
#include "store/StoreStats.h"

#include "store/StoreSchema.h"

#include <algorithm>

namespace velmor {

TStoreStats GetStoreStats(TStoreDb& db) {
  TStoreStats stats;
  stats.schemaVersion = CurrentStoreSchemaVersion();
  for (TStoreFile f : kAllStoreFiles) {
    TStoreFileStats s;
    s.file = f;
    s.schemaVersion = db.UserVersion(f);
    // The store's version is the lowest over all files: current 7 with files at 7 and 5 gives 5.
    stats.schemaVersion = std::min(stats.schemaVersion, s.schemaVersion);
    const std::string schema = StoreSchemaName(f);
    if (db.TableExists(f)) {
      TStoreStatement count(db, "SELECT RecType, count(*) FROM " + schema + "." + StoreTableName(f) +
                                    " GROUP BY RecType ORDER BY RecType");
      while (count.Step()) {
        s.byRecType[count.Int(0)] = count.Int(1);
        s.records += count.Int(1);
      }
      if (f != TStoreFile::Attachments) {
        TStoreStatement seq(db, "SELECT seq FROM " + schema + ".sqlite_sequence WHERE name = ?1");
        seq.BindText(1, StoreTableName(f));
        // A table with no sqlite_sequence row yet gets kLastReservedKey + 1; Attachments is
        // skipped, so its nextKey stays empty.
        s.nextKey = (seq.Step() ? seq.Int(0) : kLastReservedKey) + 1;
      }
    }
    stats.files.push_back(std::move(s));
  }
  return stats;
}

}  // namespace velmor
