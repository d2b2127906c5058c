/*
 * Shared helpers of the repair steps: a transaction guard that exists only when repairing, a
 * folder-name lookup, the clearing of the main bin's empty-on-close flag, and a one-number query.
 */
#include "maintenance/RepairStore.h"

#include "maintenance/RepairFunctions.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

namespace velmor {

// Without repair no transaction is opened and Commit does nothing, so check-only steps write
// nothing.
TRepairWrite::TRepairWrite(TStoreDb& db, bool repair) {
  if (repair) t_ = std::make_unique<TStoreTransaction>(db);
}

void TRepairWrite::Commit() {
  if (t_) t_->Commit();
}

std::string FolderName(TStoreDb& db, int64_t key) {
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtContactsFolder);
  DeclareFolderFields(folders, TFolderFieldSet::OtherFolders);
  folders.OpenUnpositioned();
  if (!folders.Locate(key)) return {};
  return folders.FieldByName(fld::FolderName).AsString();
}

void KeepMainBin(TStoreDb& db, TRepairFunctions& step, bool repair) {
  TMTable bins(db, TStoreFile::Support, rtBinFolder, rtBinFolder);
  DeclareFolderFields(bins, TFolderFieldSet::OtherFolders);
  bins.OpenUnpositioned();
  // No bin, or a bin not set to empty, leaves nothing to log.
  if (!bins.Locate(kRecycleBinKey) || !bins.FieldByName(fld::EmptyTrash).AsBoolean()) return;
  if (repair) {
    bins.Edit();
    bins.FieldByName(fld::EmptyTrash).SetAsBoolean(false);
    bins.Post();
  }
  step.Log(kMainBinKeptText);
}

int64_t CountRows(TStoreDb& db, const char* sql) {
  TStoreStatement st(db, sql);
  // No row counts as zero.
  return st.Step() ? st.Int(0) : 0;
}

}  // namespace velmor
