#include "store/FolderTree.h"

#include "store/FieldNames.h"

#include "store/StoreSchema.h"

namespace velmor {

namespace {

// The sort indexes a folder tree may use: "RecType;Folder;ParentKey;" + field
// + ";RecKey", with their names per file. Nothing else is ever created.
struct TSortIndexDef {
  const char* field;
  TStoreFile file;
  const char* name;
  const char* columns;
};
constexpr TSortIndexDef kSortIndexes[] = {
    {fld::AddSorter, TStoreFile::Mail, "ByRTFolParAddSorter", "RecType, Folder, ParentKey, AddSorter, RecKey"},
    {fld::AddSorter, TStoreFile::Support, "ByAddSorter", "RecType, Folder, ParentKey, AddSorter, RecKey"},
};

const TSortIndexDef* FindSortIndex(TStoreFile file, const std::string& field) {
  for (const TSortIndexDef& d : kSortIndexes)
    if (d.file == file && field == d.field) return &d;
  return nullptr;
}

}  // namespace

bool SortIndexExists(TStoreDb& db, TStoreFile file, const std::string& field) {
  const TSortIndexDef* d = FindSortIndex(file, field);
  return d && db.IndexExists(file, d->name);
}

bool CreateSortIndex(TStoreDb& db, TStoreFile file, const std::string& field) {
  const TSortIndexDef* d = FindSortIndex(file, field);
  if (!d) return false;
  db.Exec(std::string("CREATE INDEX IF NOT EXISTS ") + StoreSchemaName(file) + "." + d->name + " ON " +
          StoreTableName(file) + " (" + d->columns + ")");
  return true;
}

TMFolderTree::TMFolderTree(std::string name) : TMDataTree(std::move(name)) {}

TMRange TMFolderTree::TopRange() const {
  TMRange r = TMDataTree::TopRange();
  r.folder = folder_;
  return r;
}

TMOrder TMFolderTree::TopOrder() const {
  if (sorted_) return TMOrder{{fld::AddSorter, fld::RecKey}, false};
  return NaturalOrder(true, true);
}

TMRange TMFolderTree::ChildRangeFor(int64_t parent) const {
  TMRange r = TMDataTree::ChildRangeFor(parent);
  r.folder = ChildScope();
  return r;
}

TMOrder TMFolderTree::ChildOrder(int64_t parent) const {
  if (!ChildScope()) return TMDataTree::ChildOrder(parent);
  return NaturalOrder(true, parent >= 0);
}

bool TMFolderTree::AcceptsNotification(const TMDNotifyRec& rec) const {
  return rec.folder == folder_ || rec.kind == TMDNotifyKind::mnkReload;
}

TMOrder TMFolderTree::IndexOrder() const {
  if (sorted_) return TMOrder{{fld::Folder, fld::ParentKey, fld::AddSorter, fld::RecKey}, false};
  return NaturalOrder(false, false);
}

void TMFolderTree::SetFolder(int64_t folder) {
  folder_ = folder;
  customRange_.reset();
  if (!GetActive()) return;
  ApplyRanges();
  const TMDataThread::TSortOrder o = GetSortOrder();
  descending_ = o.descending;
  DataThread()->SetFolderSortOrder(*this, o.column, o.descending, o);
  if (OnSortOrderChanged) OnSortOrderChanged();
  ApplyTopRange();
  RefreshLinks();
}

TMDataThread::TSortOrder TMFolderTree::GetSortOrder() { return DataThread()->GetFolderSortOrder(folder_); }

void TMFolderTree::SetSortOrder(int column, bool descending) {
  descending_ = descending;
  DataThread()->SetFolderSortOrder(*this, column, descending);
  if (OnSortOrderChanged) OnSortOrderChanged();
}

void TMFolderTree::SetSortIndex(const std::string& field) {
  if (!FindSortIndex(File(), field)) throw EStoreError("There is no sort index for the field " + field, "SetSortIndex");
  if (!SortIndexExists(Db(), File(), field)) {
    bool created = false;
    if (OnIndexRequired)
      OnIndexRequired(*this, std::string("RecType;Folder;ParentKey;") + field + ";RecKey", "ByRTFolPar" + field, created);
    if (!created) return;  // the previous order stays
  }
  sorted_ = true;
  ApplyTopRange();
}

void TMFolderTree::SetNaturalOrder() {
  sorted_ = false;
  ApplyTopRange();
}

void TMFolderTree::RefreshLinks() {
  TMDNotifyRec rec;
  rec.kind = TMDNotifyKind::mnkRefresh;
  rec.recType = static_cast<uint8_t>(RecType());
  rec.folder = static_cast<int32_t>(folder_);
  NotifyLinks(rec);
}

}  // namespace velmor
