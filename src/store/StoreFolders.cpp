/*
 * Writes and looks up the folder records of the Support table. CreateSystemRecords inserts
 * whichever fixed system folders are absent, plus the system record, in one transaction, so
 * running it again on a complete store inserts nothing. The Create functions first check that the
 * parent or owner is a mail folder (RecType 0), then share InsertFolder, which lets the table
 * assign the new key. GetTrashCan walks ParentKey links upward from a folder until it finds a bin
 * whose Folder is the current folder, or until it reaches "In".
 */
#include "store/StoreFolders.h"

#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <set>

namespace velmor {

namespace {

// Matches a row of any RecType, so a key taken by any record is never inserted a second time.
bool RecordExists(TStoreDb& db, int64_t key) {
  TStoreStatement st(db, "SELECT 1 FROM main.Support WHERE RecKey = ?1");
  st.Bind(1, key);
  return st.Step();
}

}  // namespace

void CreateSystemRecords(TStoreDb& db) {
  struct TSystemFolder {
    int64_t key;
    int recType;
    const char* name;
    int64_t folder;
  };
  // Bin, contacts and rules point at "In" through Folder; every one of the four gets ParentKey 0.
  static constexpr TSystemFolder kFolders[] = {
      {kInFolderKey, rtMailFolder, "In", 0},
      {kRecycleBinKey, rtBinFolder, "Recycle bin", kInFolderKey},
      {kContactsFolderKey, rtContactsFolder, "Contacts", kInFolderKey},
      {kRulesFolderKey, rtRulesFolder, "Rules", kInFolderKey},
  };
  // Savepoint nesting: inside a caller's transaction, a failure here rolls back only these
  // inserts.
  TStoreTransaction t(db);
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtContactsFolder);
  DeclareFolderFields(folders, TFolderFieldSet::DataThread);
  folders.Open();
  for (const TSystemFolder& f : kFolders) {
    // Skipping present keys makes the call repeatable; on a store that has all four folders, only
    // EnsureSystemRecord can still insert.
    if (RecordExists(db, f.key)) continue;
    folders.Insert();
    folders.FieldByName(fld::RecKey).SetAsInteger(f.key);
    folders.FieldByName(fld::RecType).SetAsInteger(f.recType);
    folders.FieldByName(fld::Folder).SetAsInteger(f.folder);
    folders.FieldByName(fld::ParentKey).SetAsInteger(0);
    folders.FieldByName(fld::FolderName).SetAsString(f.name);
    folders.SetValue(folders.ColumnIndex(fld::SortOrder), TValue::Int(0));
    folders.SetValue(folders.ColumnIndex(fld::Flags), TValue::Int(0));
    folders.SetValue(folders.ColumnIndex(fld::Integer0), TValue::Int(0));
    folders.SetValue(folders.ColumnIndex(fld::Integer1), TValue::Int(0));
    folders.Post();
  }
  // Runs inside t, so the folders and the system record commit together or not at all.
  EnsureSystemRecord(db);
  t.Commit();
}

// Returns false without writing as soon as any row of type rtSystem exists.
bool EnsureSystemRecord(TStoreDb& db) {
  TStoreStatement any(db, "SELECT 1 FROM main.Support WHERE RecType = ?1 LIMIT 1");
  if (any.Bind(1, static_cast<int64_t>(rtSystem)).Step()) return false;
  TStoreTransaction t(db, TStoreTransaction::TNesting::Join);  // one INSERT
  TMTable system(db, TStoreFile::Support, rtSystem, rtSystem);
  system.OpenUnpositioned();
  system.Insert();
  system.Post();
  t.Commit();
  return true;
}

// Example: folder 7 with parent 5, where bin 9 has Folder 5. The first round finds no bin with
// Folder 7 and moves to 5. The second round finds 9 and returns it. A key at or below kInFolderKey
// returns kRecycleBinKey at once.
int64_t GetTrashCan(TStoreDb& db, int64_t folderKey) {
  TStoreStatement bin(db, "SELECT RecKey FROM main.Support WHERE RecType = 1 AND Folder = ?1 ORDER BY RecKey LIMIT 1");
  TStoreStatement parent(db, "SELECT ParentKey FROM main.Support WHERE RecType = 0 AND RecKey = ?1");
  // Each visited key goes in seen, so a parent chain that loops back raises instead of running
  // forever.
  std::set<int64_t> seen;
  for (int64_t k = folderKey;;) {
    if (k <= kInFolderKey) return kRecycleBinKey;
    // Both statements are prepared once, before the loop; Reset rewinds them and drops the
    // previous key.
    bin.Reset();
    if (bin.Bind(1, k).Step()) return bin.Int(0);
    parent.Reset();
    // A key that is no mail folder row, or one already visited, both mean the tree is
    // inconsistent.
    if (!parent.Bind(1, k).Step() || !seen.insert(k).second) throw ETreeOutOfSynch("GetTrashCan");
    int64_t up = parent.Int(0);
    // ParentKey 0 marks a top folder; reaching it without a bin means no bin covers the folder.
    if (up == 0) throw ESupportFolderNotFound("GetTrashCan");
    k = up;
  }
}

namespace {

// RecKey is left unset, so the table assigns it on Post; the transaction nests as a savepoint.
int64_t InsertFolder(TStoreDb& db, int recType, const std::string& name, int64_t folder, int64_t parent) {
  TStoreTransaction t(db);
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtContactsFolder);
  DeclareFolderFields(folders, TFolderFieldSet::DataThread);
  folders.OpenUnpositioned();
  folders.Insert();
  folders.FieldByName(fld::RecType).SetAsInteger(recType);
  folders.FieldByName(fld::Folder).SetAsInteger(folder);
  folders.FieldByName(fld::ParentKey).SetAsInteger(parent);
  folders.FieldByName(fld::FolderName).SetAsString(name);
  for (const char* c : {fld::SortOrder, fld::Flags, fld::Integer0, fld::Integer1}) folders.SetValue(folders.ColumnIndex(c), TValue::Int(0));
  folders.Post();
  // The key is read after Post, once the row exists, and before the commit.
  int64_t key = folders.RecKey();
  t.Commit();
  return key;
}

// Only RecType 0 counts, so the key of a bin, contacts or rules folder gives false.
bool IsMailFolder(TStoreDb& db, int64_t key) {
  TStoreStatement st(db, "SELECT 1 FROM main.Support WHERE RecKey = ?1 AND RecType = 0");
  st.Bind(1, key);
  return st.Step();
}

}  // namespace

int64_t CreateMailFolder(TStoreDb& db, const std::string& name, int64_t parent) {
  if (!IsMailFolder(db, parent))
    throw EVelmor("Cannot create the folder", "The parent is not a mail folder.", "CreateMailFolder", "", false, 0,
                  std::to_string(parent));
  // A mail folder has Folder 0 and hangs under its parent through ParentKey.
  return InsertFolder(db, rtMailFolder, name, 0, parent);
}

int64_t CreateBinFolder(TStoreDb& db, const std::string& name, int64_t owner) {
  if (!IsMailFolder(db, owner))
    throw EVelmor("Cannot create the bin", "The owner is not a mail folder.", "CreateBinFolder", "", false, 0,
                  std::to_string(owner));
  // A bin links to its owner through Folder, with ParentKey 0; GetTrashCan's bin query follows
  // exactly this link.
  return InsertFolder(db, rtBinFolder, name, owner, 0);
}

int64_t CreateSupportFolder(TStoreDb& db, int recType, const std::string& name, int64_t owner) {
  // The type is checked before the owner, and recType goes into the error.
  if (recType < rtBinFolder || recType > rtContactsFolder)
    throw EVelmor("Cannot create the folder", "This is no kind of support folder.", "CreateSupportFolder", "", false,
                  recType);
  if (!IsMailFolder(db, owner))
    throw EVelmor("Cannot create the folder", "The owner is not a mail folder.", "CreateSupportFolder", "", false, 0,
                  std::to_string(owner));
  return InsertFolder(db, recType, name, owner, 0);
}

}  // namespace velmor
