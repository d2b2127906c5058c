// Steps 1 and 8: the structure of the store file, and its compaction.
#include "maintenance/RepairSteps.h"
#include "maintenance/StoreSalvage.h"

#include "store/StoreSchema.h"
#include "store/TextIndex.h"

namespace velmor {

namespace {

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

// ---- step 1

void TRepairLowLevel::Process() {
  std::unique_ptr<TStoreDb> db;
  TIntegrityReport report;
  if (context_.Unopenable()) {
    report.Problems.push_back("the file is shorter than it should be");
  } else {
    db = context_.Open();
    report = CheckIntegrity(*db);
  }
  Advance(100);
  if (report.Ok) {
    // Indexes that are gone (integrity_check only checks those there are).
    // A check-only run creates them in a transaction it rolls back.
    std::vector<std::string> added;
    {
      TStoreTransaction t(*db);
      added = RestoreMissingIndexes(*db);
      if (Repairing()) t.Commit();
    }
    if (!added.empty()) {
      Found(static_cast<int64_t>(added.size()));
      Log(FormatLog(kIndexesRebuiltText, Join(added)));
    }
    Advance(200);
    return;
  }
  Found();
  if (!Repairing()) {
    context_.Damaged = true;
    Log(FormatLog(kDamagedText, report.Problems.front()));
    return;
  }
  // Broken indexes are rebuilt from their tables; damage elsewhere fails the
  // rebuild or shows in the second check.
  if (db) {
    try {
      db->Exec("REINDEX");
      TIntegrityReport again = CheckIntegrity(*db);
      if (again.Ok) report = again;
    } catch (const EStoreError&) {
      // The damage is more than the indexes: salvage below.
    }
  }
  if (report.Ok) {
    Log(FormatLog(kIndexesRebuiltText, "all"));
    Advance(200);
    return;
  }
  Advance(50);
  db.reset();
  // The copy takes the remaining 150 units, half a unit per percent of each table.
  const int32_t base = Position;
  TSalvageResult salvaged = SalvageStore(context_, [&](int table, int percent) {
    const int32_t target = base + (100 * table + percent) / 2;
    if (target > Position) Advance(target - Position);
  });
  Log(FormatLog(kSalvagedText, report.Problems.front() + "; " + std::to_string(salvaged.RowsKept) +
                                   " records were saved into a new file, and the damaged file is kept as " +
                                   salvaged.BackupPath));
}

// ---- step 8

void TRepairOptimize::Prepare() {
  OpenStore();
  ItemCount = 300;
}

void TRepairOptimize::Process() {
  if (!Repairing() || context_.Damaged) return;
  // The text index rebuilt: one segment per word, no keys of deleted mail
  // (and built here for a store from before that had none).
  BuildTextIndex(Db());
  // VACUUM rewrites the file through the journal in one transaction, so a
  // crash part-way leaves the store as it was before.
  Db().Exec("VACUUM");
  Advance(100);
  Db().Exec("ANALYZE");
  Advance(100);
  Db().Exec("PRAGMA main.wal_checkpoint(TRUNCATE)");
  Advance(100);
}

}  // namespace velmor
