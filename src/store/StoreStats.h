// Counts that describe a store: per table (TStoreFile names a table of the one
// store file) its schema version, records, records per record type and the
// next generated key.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>
#include <map>
#include <optional>

namespace velmor {

struct TStoreFileStats {
  TStoreFile file;
  int schemaVersion = 0;
  int64_t records = 0;
  std::map<int64_t, int64_t> byRecType;
  std::optional<int64_t> nextKey;  // none for Attachments (no RecKey)
};

struct TStoreStats {
  int schemaVersion = 0;  // the store's (one for all tables)
  std::vector<TStoreFileStats> files;
};

TStoreStats GetStoreStats(TStoreDb& db);

}  // namespace velmor
