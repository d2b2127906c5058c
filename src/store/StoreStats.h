// Counts that describe a store: per file its schema version, records, records
// per record type and the next generated key.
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
  std::optional<int64_t> nextKey;  // none for Attachments.dat (no RecKey)
};

struct TStoreStats {
  int schemaVersion = 0;  // the lowest of the three files
  std::vector<TStoreFileStats> files;
};

TStoreStats GetStoreStats(TStoreDb& db);

}  // namespace velmor
