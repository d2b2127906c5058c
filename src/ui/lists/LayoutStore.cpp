/*
 * Reads and writes the layout bytes kept in folder records and in the system record, and builds
 * the layout a list shows for a folder. TFolders opens the folder records between the mail and
 * contacts folder types and reads one folder's layout, its ancestor key and whether the mail list
 * shows it. TSystemRecord opens the system records positioned on the first. Each write opens its
 * transaction before its table and commits only after Post, so an early false return commits
 * nothing. LoadFolderLayout walks a folder's ancestors, takes the columns from the nearest fitting
 * layout and resolves the display settings along the same chain.
 */
#include "ui/lists/LayoutStore.h"

#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

#include <optional>
#include <unordered_set>
#include <vector>

namespace velmor::ui::lists {

namespace {

struct TFolderRec {
  std::string layout;
  int64_t ancestor = 0;
  bool mailList = false;  // a mail folder or bin: shown by the mail list
};

class TFolders {
public:
  explicit TFolders(TStoreDb& db) : t_(db, TStoreFile::Support, rtMailFolder, rtContactsFolder) {
    DeclareFolderFields(t_, TFolderFieldSet::OtherFolders);
    t_.OpenUnpositioned();
  }
  // Empty when the key is zero or negative or no folder record has it.
  std::optional<TFolderRec> Read(int64_t folder) {
    if (folder <= 0 || !t_.Locate(folder)) return std::nullopt;
    TFolderRec r;
    r.layout = t_.FieldByName(fld::Layout).AsString();
    const int64_t type = Raw(fld::RecType);
    // A mail folder's ancestor is its ParentKey, any other folder's its Folder field.
    r.ancestor = type == rtMailFolder ? Raw(fld::ParentKey) : Raw(fld::Folder);
    r.mailList = type == rtMailFolder || type == rtBinFolder;
    return r;
  }
  TMTable& Table() { return t_; }

private:
  // A null column reads as 0, and a 0 ancestor ends the walk in LoadFolderLayout, whose loop needs
  // a positive key.
  int64_t Raw(const char* column) const {
    const TValue& v = t_.Value(t_.ColumnIndex(column));
    return v.IsNull() ? 0 : v.AsInt();
  }
  TMTable t_;
};

// The system record, positioned on it when there is one.
class TSystemRecord {
public:
  explicit TSystemRecord(TStoreDb& db) : t_(db, TStoreFile::Support, rtSystem, rtSystem) {
    DeclareSystemFields(t_);
    t_.Open();
    t_.First();
  }
  bool Exists() const { return !t_.Eof(); }
  TMTable& Table() { return t_; }

private:
  TMTable t_;
};

}  // namespace

std::string ReadRRLayoutBytes(TStoreDb& db) {
  TSystemRecord system(db);
  return system.Exists() ? system.Table().FieldByName(fld::RRLayout).AsString() : std::string();
}

bool WriteRRLayoutBytes(TStoreDb& db, const std::string& bytes) {
  TStoreTransaction t(db);
  TSystemRecord system(db);
  if (!system.Exists()) return false;
  system.Table().Edit();
  system.Table().FieldByName(fld::RRLayout).SetAsString(bytes);
  system.Table().Post();
  t.Commit();
  return true;
}

std::string ReadLayoutBytes(TStoreDb& db, int64_t folder) {
  TFolders folders(db);
  const auto r = folders.Read(folder);
  return r ? r->layout : std::string();
}

bool WriteLayoutBytes(TStoreDb& db, int64_t folder, const std::string& bytes) {
  TStoreTransaction t(db);
  TFolders folders(db);
  if (folder <= 0 || !folders.Table().Locate(folder)) return false;
  folders.Table().Edit();
  folders.Table().FieldByName(fld::Layout).SetAsString(bytes);
  folders.Table().Post();
  t.Commit();
  return true;
}

TFolderLayout LoadFolderLayout(TStoreDb& db, int64_t folder, const TColLayoutSet& set) {
  TFolders folders(db);
  TFolderLayout out;
  // The folder and its ancestors, nearest first; a parent loop ends the walk.
  std::vector<TFolderRec> chain;
  std::unordered_set<int64_t> seen;
  // The set ends a loop: for 5 whose parent is 3 whose parent is 5, the chain is 5, 3 and the
  // second 5 fails insert.
  for (int64_t k = folder; k > 0 && seen.insert(k).second;) {
    auto r = folders.Read(k);
    if (!r) break;
    k = r->ancestor;
    chain.push_back(std::move(*r));
  }
  std::vector<TDisplaySettings> stored;
  stored.reserve(chain.size());
  // Display settings come from every folder in the chain, including those whose columns are passed
  // over below.
  for (const TFolderRec& r : chain) stored.push_back(TColLayout::Read(set, r.layout).display);

  // Columns: the folder's own, else the nearest ancestor's that has one and
  // is shown by the same kind of list (a contacts folder's owner stores
  // mail columns).
  out.layout = TColLayout::Defaults(set);
  for (size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].layout.empty()) continue;
    if (i > 0 && chain[i].mailList != chain[0].mailList) continue;
    TColLayout l = TColLayout::Read(set, chain[i].layout);
    // An incomplete layout still ends the search: it becomes the defaults, and own stays true when
    // it is the folder's own.
    if (!l.Complete(set)) l = TColLayout::Defaults(set);
    out.layout.columns = l.columns;
    out.layout.icons = l.icons;
    out.own = i == 0;
    break;
  }
  // An empty chain (no such folder) gives the default display settings.
  out.layout.display = stored.empty() ? TDisplaySettings{} : stored[0];
  // ancestorsFrom(1) maps step 0 to the nearest ancestor (stored[1]), step 1 to the next, and
  // gives nothing past the chain's end.
  auto ancestorsFrom = [&stored](size_t first) {
    return [&stored, first](int i) -> std::optional<TDisplaySettings> {
      const size_t at = first + static_cast<size_t>(i);
      if (at >= stored.size()) return std::nullopt;
      return stored[at];
    };
  };
  out.effective = Resolve(out.layout.display, ancestorsFrom(1));
  // Resolves the same ancestors over empty own settings.
  out.inherited = Resolve({}, ancestorsFrom(1));
  return out;
}

bool StoreFolderLayout(TStoreDb& db, int64_t folder, const TColLayout& layout) {
  return WriteLayoutBytes(db, folder, layout.Write());
}

}  // namespace velmor::ui::lists
