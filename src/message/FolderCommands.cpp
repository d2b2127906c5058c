/*
 * Carries out the folder tree's and folder bar's commands on the Support table. Positions are
 * first worked out in memory by SpreadSortOrders and SortOrdersWithInsert, from the current
 * SortOrder values read in shown order (Siblings, TabRows). They are then written in a store
 * transaction that edits only the records whose value changed. Deleting walks the tree depth first
 * through DeleteTree, which records each visited key in a set. That set stops loops and afterwards
 * tells ClearMoveTargets which folders may be gone.
 */
#include "message/FolderCommands.h"

#include "message/MailCommands.h"
#include "platform/EVelmor.h"
#include "store/FieldNames.h"
#include "store/FolderMail.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreSchema.h"

#include <algorithm>
#include <optional>
#include <set>

namespace velmor {

std::vector<int64_t> SpreadSortOrders(size_t count, int64_t top) {
  // count + 1 gaps: the first value lies one step below top, the last one
  // step above 0.
  const int64_t step = top / (static_cast<int64_t>(count) + 1);
  // A step of 1 would leave no integer between neighbours, so no later insert could find room;
  // requiring 2 leaves at least one free value between every pair.
  if (step < 2)
    throw EVelmor("Too many folders", "The list is too long to be put in order.", "SortOrdersWithInsert", "", false,
                  static_cast<long>(count));
  std::vector<int64_t> values(count);
  // Example: count 3, top 100 gives step 100 / 4 = 25 and the values 75, 50, 25.
  for (size_t i = 0; i < count; ++i) values[i] = top - static_cast<int64_t>(i + 1) * step;
  return values;
}

std::vector<int64_t> SortOrdersWithInsert(const std::vector<int64_t>& siblings, size_t position, int64_t top) {
  // A position past the end means last.
  position = std::min(position, siblings.size());
  const int64_t hi = position == 0 ? top : siblings[position - 1];
  // Example with siblings {75, 50, 25} and top 100: position 1 gives hi 75, lo 50 and inserts 62;
  // position 0 gives hi 100, lo 75 and inserts 87; position 3 gives hi 25, lo 0 and inserts 12.
  const int64_t lo = position == siblings.size() ? 0 : siblings[position];
  std::vector<int64_t> values(siblings);
  // Room means an integer strictly between the neighbours, both within the
  // bounds (stored values from elsewhere may lie outside them).
  if (hi <= top && lo >= 0 && hi - lo >= 2) {
    // With hi - lo at least 2, half the gap is at least 1 and below the gap, so the new value lies
    // strictly between lo and hi.
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(position), lo + (hi - lo) / 2);
    return values;
  }
  // Example: siblings {51, 50} at position 1 leave no room, so three new values 75, 50, 25 (top
  // 100) replace them all.
  return SpreadSortOrders(siblings.size() + 1, top);
}

namespace {

// Opened unpositioned; callers move to a record with Locate before reading or editing it.
std::unique_ptr<TMTable> MailFolders(TStoreDb& db) {
  auto t = std::make_unique<TMTable>(db, TStoreFile::Support, rtMailFolder, rtMailFolder);
  DeclareFolderFields(*t, TFolderFieldSet::DataThread);
  t->OpenUnpositioned();
  return t;
}

// Writes an integer into the named column through its index rather than through a declared field;
// used for SortOrder, ParentKey, Flags and Integer0.
void SetPhysical(TMTable& t, const char* column, int64_t value) { t.SetValue(t.ColumnIndex(column), TValue::Int(value)); }

bool IsMailFolder(TStoreDb& db, int64_t key) {
  // RecType 0 is the mail-folder type in these queries.
  TStoreStatement st(db, "SELECT 1 FROM main.Support WHERE RecKey = ?1 AND RecType = 0");
  return st.Bind(1, key).Step();
}

// The shown order of parent's mail sub-folders with their SortOrder values.
struct TSibling {
  int64_t key, sortOrder;
};
// kInFolderKey is left out, so it is never listed or renumbered as a sub-folder. RecKey breaks
// ties between equal SortOrder values so the order is stable.
std::vector<TSibling> Siblings(TStoreDb& db, int64_t parent) {
  TStoreStatement st(db,
                     "SELECT RecKey, SortOrder FROM main.Support WHERE RecType = 0 AND ParentKey = ?1 AND RecKey <> ?2 "
                     "ORDER BY SortOrder DESC, RecKey ASC");
  st.Bind(1, parent).Bind(2, kInFolderKey);
  std::vector<TSibling> out;
  while (st.Step()) out.push_back({st.Int(0), st.Int(1)});
  return out;
}

// Puts folder at position among parent's sub-folders (the folder itself left
// out of them), renumbering them when needed, in one transaction.
void Place(TStoreDb& db, int64_t folder, int64_t parent, size_t position) {
  std::vector<TSibling> siblings = Siblings(db, parent);
  // When moving within the same parent, the folder's old place must not count as a neighbour, or
  // the position would be off by one.
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [folder](const TSibling& s) { return s.key == folder; }),
                 siblings.end());
  std::vector<int64_t> orders;
  for (const TSibling& s : siblings) orders.push_back(s.sortOrder);
  position = std::min(position, siblings.size());
  const std::vector<int64_t> placed = SortOrdersWithInsert(orders, position, kFolderSortTop);
  // The -1 is never compared for the moved entry: the moved flag forces its write.
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(position), TSibling{folder, -1});

  TStoreTransaction t(db);
  std::unique_ptr<TMTable> folders = MailFolders(db);
  for (size_t i = 0; i < siblings.size(); ++i) {
    const bool moved = siblings[i].key == folder;
    // Unchanged siblings are skipped, so when the neighbours had room only the placed folder is
    // written.
    if (!moved && siblings[i].sortOrder == placed[i]) continue;
    if (!folders->Locate(siblings[i].key)) throw ETreeOutOfSynch("MoveNodeBetween");
    folders->Edit();
    SetPhysical(*folders, fld::SortOrder, placed[i]);
    // Only the placed folder changes parent; its bins, contacts and rules folders hang on it
    // through their Folder column and follow without an edit.
    if (moved) SetPhysical(*folders, fld::ParentKey, parent);
    folders->Post();
  }
  t.Commit();
}

// The support folders (bins, contacts and rules folders) owned by folder.
std::vector<std::pair<int64_t, int>> SupportFolders(TStoreDb& db, int64_t owner) {
  // Types 1 to 3 are the bin, contacts and rules folders, linked to their owner by Folder rather
  // than ParentKey.
  TStoreStatement st(db, "SELECT RecKey, RecType FROM main.Support WHERE RecType BETWEEN 1 AND 3 AND Folder = ?1 "
                         "ORDER BY RecKey");
  st.Bind(1, owner);
  std::vector<std::pair<int64_t, int>> out;
  while (st.Step()) out.emplace_back(st.Int(0), static_cast<int>(st.Int(1)));
  return out;
}

std::optional<int> RecTypeOf(TStoreDb& db, int64_t key) {
  // nullopt for a key that does not exist or is not one of the four folder types.
  TStoreStatement st(db, "SELECT RecType FROM main.Support WHERE RecKey = ?1 AND RecType BETWEEN 0 AND 3");
  if (!st.Bind(1, key).Step()) return std::nullopt;
  return static_cast<int>(st.Int(0));
}

void DeleteRecord(TStoreDb& db, int64_t key) {
  TStoreTransaction t(db);
  // The table spans all folder types up to contacts folders, so one delete serves every folder
  // kind.
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtContactsFolder);
  folders.OpenUnpositioned();
  if (!folders.Locate(key)) throw ETreeOutOfSynch("DeleteFolder");
  folders.Delete();
  t.Commit();
}

void DeleteFolderMail(TMDataTree& mails, int64_t folder) {
  const std::vector<int64_t> keys = MailKeysOfFolder(mails.DataThread()->Db(), folder);
  // DeleteMail is not called for an empty folder.
  if (!keys.empty()) DeleteMail(mails, keys, TDeleteMode::ForGood);
}

// The contacts or rules of a support folder, then the folder's record.
void DeleteRecordsFolder(TStoreDb& db, int64_t folder, int recType) {
  TStoreTransaction t(db);
  // Filtered to the folder's own records of the given type, each deleted while the set is not at
  // Eof.
  TMTable records(db, TStoreFile::Support, recType, recType);
  records.SetFilter(fld::Folder, folder);
  records.Open();
  while (!records.Eof()) records.Delete();
  t.Commit();
}

void DeleteTree(TMDataTree& mails, int64_t folder, int recType, std::set<int64_t>& seen) {
  TStoreDb& db = mails.DataThread()->Db();
  // A key met twice means the stored tree loops back on itself; the walk stops rather than recurse
  // forever.
  if (!seen.insert(folder).second) throw ETreeOutOfSynch("DeleteFolder");
  if (recType == rtMailFolder) {
    // Order matters: sub-folders and owned folders go before this folder's mail and record, so a
    // failure part way never leaves contents whose owner is gone.
    for (const TSibling& sub : Siblings(db, folder)) DeleteTree(mails, sub.key, rtMailFolder, seen);
    for (const auto& [key, type] : SupportFolders(db, folder)) DeleteTree(mails, key, type, seen);
    DeleteFolderMail(mails, folder);
  } else if (recType == rtBinFolder) {
    DeleteFolderMail(mails, folder);
  } else {
    // Contacts folders hold contact records and rules folders hold rule records.
    DeleteRecordsFolder(db, folder, recType == rtContactsFolder ? rtContact : rtRule);
  }
  DeleteRecord(db, folder);
}

// Mail folders whose sent mail goes to a folder that was deleted (one of
// gone that no longer exists) get no target, so sent mail stays where it is
// instead of being moved to a key that a later folder may take.
void ClearMoveTargets(TStoreDb& db, const std::set<int64_t>& gone) {
  std::set<int64_t> missing;
  // A key of gone may still exist when the walk failed before deleting it; only keys that no
  // longer resolve are cleared.
  for (int64_t key : gone)
    if (!RecTypeOf(db, key)) missing.insert(key);
  if (missing.empty()) return;
  TStoreTransaction t(db);
  std::unique_ptr<TMTable> folders = std::make_unique<TMTable>(db, TStoreFile::Support, rtMailFolder, rtMailFolder);
  DeclareFolderFields(*folders, TFolderFieldSet::MailFolders);
  for (folders->Open(); !folders->Eof(); folders->Next()) {
    const std::optional<int64_t> target = MoveToFolderKey(*folders);
    if (!target || !missing.count(*target)) continue;
    folders->Edit();
    // -1 is the stored "no target" value, as also written by StoreFolderProps.
    folders->FieldByName(fld::MoveToFolder).SetAsInteger(-1);
    folders->Post();
  }
  t.Commit();
}

}  // namespace

std::vector<int64_t> MailSubFolders(TStoreDb& db, int64_t parent) {
  std::vector<int64_t> keys;
  for (const TSibling& s : Siblings(db, parent)) keys.push_back(s.key);
  return keys;
}

int64_t InsertMailFolder(TStoreDb& db, int64_t parent, const std::string& name) {
  TStoreTransaction t(db);
  // The new folder and its copied settings and position commit together in this one transaction.
  const int64_t key = CreateMailFolder(db, name, parent);
  std::unique_ptr<TMTable> folders = MailFolders(db);
  bool dontAdd = false, moveSent = false;
  int64_t moveTo = -1;
  std::string account;
  // When the parent cannot be located the defaults stay: flags false, MoveToFolder -1, no account.
  if (folders->Locate(parent)) {
    dontAdd = folders->FieldByName(fld::DontAddToRR).AsBoolean();
    moveSent = folders->FieldByName(fld::MoveSendMail).AsBoolean();
    moveTo = folders->FieldByName(fld::MoveToFolder).AsInteger();
    account = folders->FieldByName(fld::DefAccount).AsString();
  }
  if (!folders->Locate(key)) throw ETreeOutOfSynch("InsertFolder");
  folders->Edit();
  folders->FieldByName(fld::DontAddToRR).SetAsBoolean(dontAdd);
  folders->FieldByName(fld::MoveSendMail).SetAsBoolean(moveSent);
  folders->FieldByName(fld::MoveToFolder).SetAsInteger(moveTo);
  folders->FieldByName(fld::DefAccount).SetAsString(account);
  folders->Post();
  // Position 0 puts the new folder first among the parent's sub-folders.
  Place(db, key, parent, 0);
  t.Commit();
  return key;
}

void RenameFolder(TStoreDb& db, int64_t folder, const std::string& name) {
  if (name.empty()) throw EVelmor("The folder needs a name", "A folder name cannot be empty.", "DoAfterEditing");
  TStoreTransaction t(db);
  // Any folder type up to contacts folders can be renamed.
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtContactsFolder);
  DeclareFolderFields(folders, TFolderFieldSet::OtherFolders);
  folders.OpenUnpositioned();
  if (!folders.Locate(folder)) throw ETreeOutOfSynch("DoAfterEditing");
  folders.Edit();
  folders.FieldByName(fld::FolderName).SetAsString(name);
  folders.Post();
  t.Commit();
}

void SetFolderExpanded(TStoreDb& db, int64_t folder, bool expanded) {
  TStoreTransaction t(db);
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtContactsFolder);
  folders.OpenUnpositioned();
  if (!folders.Locate(folder)) return;
  const TValue& v = folders.Value(folders.ColumnIndex(fld::Flags));
  // A null Flags value counts as 0.
  const int64_t flags = v.IsNull() ? 0 : v.AsInt();
  const int64_t now = flagbit::With(flags, flagbit::FolderExpanded, expanded);
  // Nothing is written when the bit already has the wanted value.
  if (now == flags) return;
  folders.Edit();
  SetPhysical(folders, fld::Flags, now);
  folders.Post();
  t.Commit();
}

// System folders are the consecutive keys from kInFolderKey to kRulesFolderKey.
bool IsSystemFolder(int64_t folder) { return folder >= kInFolderKey && folder <= kRulesFolderKey; }

bool CanMoveFolder(TStoreDb& db, int64_t folder, int64_t newParent) {
  if (folder == kInFolderKey || folder == newParent || !IsMailFolder(db, folder) || !IsMailFolder(db, newParent))
    return false;
  // newParent must not lie below folder.
  TStoreStatement up(db, "SELECT ParentKey FROM main.Support WHERE RecType = 0 AND RecKey = ?1");
  std::set<int64_t> seen;
  // Walks up the ParentKey chain from newParent until key 0, a key seen before, or a key that is
  // not a mail folder. Example: folder 7 and newParent 9, with 9 below 8 below 7: the walk meets 7
  // and refuses.
  for (int64_t k = newParent; k != 0 && seen.insert(k).second;) {
    if (k == folder) return false;
    up.Reset();
    if (!up.Bind(1, k).Step()) break;
    k = up.Int(0);
  }
  return true;
}

void MoveFolder(TStoreDb& db, int64_t folder, int64_t newParent, size_t position) {
  if (!CanMoveFolder(db, folder, newParent))
    throw EVelmor("The folder cannot be moved there",
                  "A folder can only be moved below another mail folder that does not lie below it.", "MoveNodeBetween",
                  "", false, 0, std::to_string(folder));
  Place(db, folder, newParent, position);
}

void DeleteFolder(TMDataTree& mails, int64_t folder) {
  // The check runs before anything is read, so a system folder is never touched.
  if (IsSystemFolder(folder)) throw EVelmor(kSystemFolderText, "System folders are part of every store.", "DeleteFolder");
  const std::optional<int> recType = RecTypeOf(mails.DataThread()->Db(), folder);
  if (!recType) throw ETreeOutOfSynch("DeleteFolder");
  std::set<int64_t> seen;
  try {
    DeleteTree(mails, folder, *recType, seen);
  } catch (...) {
    ClearMoveTargets(mails.DataThread()->Db(), seen);
    throw;
  }
  ClearMoveTargets(mails.DataThread()->Db(), seen);
}

size_t EmptyBin(TMDataTree& mails, int64_t bin) {
  if (MailFolderKindOf(mails.DataThread()->Db(), bin) != TMailFolderKind::Bin)
    throw EVelmor("This folder is no bin", "Only a recycle bin can be emptied.", "EmptyBin", "", false, 0,
                  std::to_string(bin));
  const std::vector<int64_t> keys = MailKeysOfFolder(mails.DataThread()->Db(), bin);
  if (!keys.empty()) DeleteMail(mails, keys, TDeleteMode::ForGood);
  // Returns the number of keys handed to DeleteMail, 0 for an empty bin.
  return keys.size();
}

std::vector<int64_t> BinsEmptiedOnClose(TStoreDb& db) {
  TMTable bins(db, TStoreFile::Support, rtBinFolder, rtBinFolder);
  DeclareFolderFields(bins, TFolderFieldSet::OtherFolders);
  std::vector<int64_t> keys;
  for (bins.Open(); !bins.Eof(); bins.Next())
    if (bins.FieldByName(fld::EmptyTrash).AsBoolean()) keys.push_back(bins.RecKey());
  return keys;
}

void EmptyBinsOnClose(TMDataTree& mails) {
  // An error from one bin stops the loop, so later bins keep their mail.
  for (int64_t bin : BinsEmptiedOnClose(mails.DataThread()->Db())) EmptyBin(mails, bin);
}

// ---- the folder bar

namespace {

std::unique_ptr<TMTable> Tabs(TStoreDb& db) {
  // Folder bar tabs are Support records of type rtTab.
  auto t = std::make_unique<TMTable>(db, TStoreFile::Support, rtTab, rtTab);
  DeclareTabFields(*t);
  t->OpenUnpositioned();
  return t;
}

void InsertTab(TMTable& tabs, int64_t folder, int64_t sortOrder) {
  tabs.Insert();
  // Integer0 holds the tab's folder key.
  SetPhysical(tabs, fld::Integer0, folder);
  SetPhysical(tabs, fld::SortOrder, sortOrder);
  tabs.Post();
}

struct TTabRow {
  int64_t key, folder, sortOrder;
};
std::vector<TTabRow> TabRows(TStoreDb& db) {
  TStoreStatement st(db, "SELECT RecKey, Integer0, SortOrder FROM main.Support WHERE RecType = ?1 "
                         "ORDER BY SortOrder DESC, RecKey ASC");
  st.Bind(1, static_cast<int64_t>(rtTab));
  std::vector<TTabRow> rows;
  while (st.Step()) rows.push_back({st.Int(0), st.Int(1), st.Int(2)});
  return rows;
}

}  // namespace

std::vector<TFolderBarTab> LoadFolderBar(TStoreDb& db) {
  std::vector<TFolderBarTab> tabs;
  std::vector<int64_t> gone;
  for (const TTabRow& r : TabRows(db)) {
    // A tab counts as alive when its folder resolves to any of the four folder types.
    if (RecTypeOf(db, r.folder))
      tabs.push_back({r.key, r.folder});
    else
      gone.push_back(r.key);
  }
  // Stale tabs are removed after the read, each in a transaction of its own.
  for (int64_t key : gone) RemoveFromFolderBar(db, key);
  return tabs;
}

int64_t AddToFolderBar(TStoreDb& db, int64_t folder, size_t position) {
  std::vector<TTabRow> rows = TabRows(db);
  // A folder that already has a tab keeps it; nothing is written.
  for (const TTabRow& r : rows)
    if (r.folder == folder) return r.key;
  std::vector<int64_t> orders;
  for (const TTabRow& r : rows) orders.push_back(r.sortOrder);
  position = std::min(position, rows.size());
  // Worked out before the transaction opens, so an overlong bar throws before any change.
  const std::vector<int64_t> placed = SortOrdersWithInsert(orders, position, kFolderBarSortTop);
  TStoreTransaction t(db);
  std::unique_ptr<TMTable> tabs = Tabs(db);
  // i runs over the new order and r over the old rows; the slot at position is skipped because it
  // belongs to the new tab.
  for (size_t i = 0, r = 0; i < placed.size(); ++i) {
    if (i == position) continue;
    const TTabRow& row = rows[r++];
    if (row.sortOrder == placed[i]) continue;
    if (!tabs->Locate(row.key)) throw ETreeOutOfSynch("AddToFolderBar");
    tabs->Edit();
    SetPhysical(*tabs, fld::SortOrder, placed[i]);
    tabs->Post();
  }
  InsertTab(*tabs, folder, placed[position]);
  // Read right after Post, while the table still stands on the inserted record.
  const int64_t key = tabs->RecKey();
  t.Commit();
  return key;
}

void RemoveFromFolderBar(TStoreDb& db, int64_t tab) {
  TStoreTransaction t(db);
  std::unique_ptr<TMTable> tabs = Tabs(db);
  // An unknown tab key is ignored.
  if (tabs->Locate(tab)) tabs->Delete();
  t.Commit();
}

void StoreFolderBar(TStoreDb& db, const std::vector<int64_t>& folders) {
  // Spread first, so a list too long throws before any tab is deleted.
  const std::vector<int64_t> orders = SpreadSortOrders(folders.size(), kFolderBarSortTop);
  TStoreTransaction t(db);
  std::unique_ptr<TMTable> tabs = Tabs(db);
  for (const TTabRow& r : TabRows(db))
    if (tabs->Locate(r.key)) tabs->Delete();
  for (size_t i = 0; i < folders.size(); ++i) InsertTab(*tabs, folders[i], orders[i]);
  t.Commit();
}

}  // namespace velmor
