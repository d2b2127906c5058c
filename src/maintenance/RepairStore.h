// Small store helpers the analysis steps share.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmor {

class TRepairFunctions;

// The write transaction of a step: a real one when repairing, nothing in a
// check-only run (which writes nothing). Rolled back unless committed.
class TRepairWrite {
public:
  TRepairWrite(TStoreDb& db, bool repair);
  void Commit();

private:
  std::unique_ptr<TStoreTransaction> t_;
};

// The FolderName of the folder record key ("" when there is none).
std::string FolderName(TStoreDb& db, int64_t key);

// Mail the repair moved into the main bin must not be destroyed by that
// bin's "empty on close" option: the option is cleared (and logged) when it
// is set.
void KeepMainBin(TStoreDb& db, TRepairFunctions& step, bool repair);

// count(*) of a constant query.
int64_t CountRows(TStoreDb& db, const char* sql);

}  // namespace velmor
