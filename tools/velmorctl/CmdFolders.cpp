// velmorctl folders [--json]: the mail folders and bins as a tree, with their
// unread counters (own, and below for mail folders).
#include "LiveSession.h"

#include "store/PackedFields.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <cstdio>
#include <map>

namespace velmorctl {
namespace {

// A row of the tree: own is the folder's unread counter, below the counter for folders under it
// (mail folders only); kids is filled once every row is read.
struct TFolder {
  int64_t key = 0, parent = 0;
  int type = 0;
  std::string name;
  int64_t own = 0, below = 0;
  std::vector<int64_t> kids;
};

int RunFolders(TArgs& args) {
  const bool json = args.Flag("--json");
  if (!args.Positionals().empty()) throw EUsage("folders takes no arguments");
  TLiveSession s(args);
  std::map<int64_t, TFolder> folders;
  // Rows of all folder kinds go into a map by record key, so parents are found whatever order the
  // rows come in.
  velmor::TMTable& t = *s.Dbi().Main.tblAllFolders;
  for (t.First(); !t.Eof(); t.Next()) {
    TFolder f;
    f.key = t.RecKey();
    f.type = static_cast<int>(t.FieldByName(velmor::fld::RecType).AsInteger());
    // Bins, contacts and rules folders hang below the mail folder they belong to.
    f.parent = f.type == velmor::rtMailFolder ? t.FieldByName(velmor::fld::ParentKey).AsInteger() : t.FieldByName(velmor::fld::Folder).AsInteger();
    f.name = t.FieldByName(velmor::fld::FolderName).AsString();
    f.own = t.FieldByName(velmor::fld::Integer0).AsInteger();
    f.below = f.type == velmor::rtMailFolder ? t.FieldByName(velmor::fld::Integer1).AsInteger() : 0;
    folders[f.key] = f;
  }
  std::vector<int64_t> roots;
  // A folder is a root when its parent is 0, not among the folders, or itself; otherwise it joins
  // its parent's kids, in key order as the map is walked.
  for (auto& [key, f] : folders) {
    auto p = folders.find(f.parent);
    if (f.parent != 0 && p != folders.end() && p->first != key) p->second.kids.push_back(key);
    else roots.push_back(key);
  }
  // Picked with f.type & 3, so any type value stays within these four entries.
  static const char* kTypes[] = {"mail", "bin", "rules", "contacts"};
  std::string out;
  // Depth-bounded so a damaged tree cannot recurse for ever.
  std::function<void(int64_t, int)> emit = [&](int64_t key, int depth) {
    const TFolder& f = folders[key];
    if (json) {
      std::string kids = "[";
      std::swap(out, kids);  // the children are written into their own array
      // Below depth 64 children are left out, giving an empty children array.
      for (size_t i = 0; depth < 64 && i < f.kids.size(); ++i) {
        if (i) out += ", ";
        emit(f.kids[i], depth + 1);
      }
      std::swap(out, kids);
      TJsonObject o;
      o.Int("key", f.key).Str("type", kTypes[f.type & 3]).Str("name", f.name).Int("unreadCount", f.own);
      if (f.type == velmor::rtMailFolder) o.Int("unreadCountBelow", f.below);
      out += o.Raw("children", kids + "]").Text();
    } else {
      // Two spaces per level, e.g. depth 2 gives four spaces.
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(f.key) + " " + f.name + " [" +
             kTypes[f.type & 3] + "] unread " + std::to_string(f.own) +
             (f.type == velmor::rtMailFolder ? ", below " + std::to_string(f.below) : "") + "\n";
      if (depth < 64)
        for (int64_t k : f.kids) emit(k, depth + 1);
    }
  };
  if (json) out += "[";
  for (size_t i = 0; i < roots.size(); ++i) {
    if (json && i) out += ", ";
    emit(roots[i], 0);
  }
  if (json) out += "]\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

TCommandRegistration reg("folders", "folders [--json]", "the folder tree with its unread counters", RunFolders);

}  // namespace
}  // namespace velmorctl
