/*
 * Lists the folders a search covers by walking the mail-folder and recycle-bin tables, which
 * TFolderWalk opens and WalkSearchFolders runs once from the start key. Run looks the key up among
 * mail folders first, then among bins. Below a mail folder, an explicit stack walks the children
 * depth first, visiting each folder and then its bin before descending. A false return from visit
 * ends the walk and becomes the result.
 */
#include "search/SearchFolders.h"

#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <set>
#include <vector>

namespace velmor {

namespace {

class TFolderWalk {
public:
  TFolderWalk(TStoreDb& db, bool withBins, const std::function<bool(const TSearchFolder&)>& visit)
      : folders_(db, TStoreFile::Support, rtMailFolder, rtMailFolder),
        bins_(db, TStoreFile::Support, rtBinFolder, rtBinFolder),
        withBins_(withBins),
        visit_(visit) {
    DeclareFolderFields(folders_, TFolderFieldSet::MailFolders);
    DeclareFolderFields(bins_, TFolderFieldSet::OtherFolders);
    folders_.Open();
    bins_.Open();
  }

  bool Run(int64_t start, bool withSubFolders) {
    if (folders_.Locate(start)) {
      if (!visit_({start, folders_.FieldByName(fld::FolderName).AsString(), false})) return false;
      return !withSubFolders || WalkBelow(start);
    }
    if (bins_.Locate(start)) return visit_({start, bins_.FieldByName(fld::FolderName).AsString(), true});
    return true;
  }

private:
  // The mail folders whose parent is `parent`, in table order.
  std::vector<TSearchFolder> Children(int64_t parent) {
    std::vector<TSearchFolder> out;
    folders_.SetFilter(fld::ParentKey, parent);
    // Keeps only child records whose Folder field is 0.
    for (folders_.First(); !folders_.Eof(); folders_.Next())
      if (folders_.FieldByName(fld::Folder).AsInteger() == 0)
        out.push_back({folders_.RecKey(), folders_.FieldByName(fld::FolderName).AsString(), false});
    return out;
  }

  // Depth first without recursion, so a deep folder tree cannot exhaust the
  // stack: each frame is one parent's children and the position among them.
  bool WalkBelow(int64_t start) {
    // start is marked visited before the walk, so a cycle leading back to it is not searched
    // again.
    std::set<int64_t> visited{start};
    struct TFrame {
      std::vector<TSearchFolder> children;
      size_t next = 0;
    };
    std::vector<TFrame> stack;
    stack.push_back({Children(start)});
    while (!stack.empty()) {
      TFrame& top = stack.back();
      if (top.next == top.children.size()) {
        stack.pop_back();
        continue;
      }
      // The folder is copied out because the push_back below can move the frames.
      TSearchFolder folder = top.children[top.next++];
      if (!visited.insert(folder.Key).second) continue;
      if (!visit_(folder)) return false;
      if (withBins_) {
        // Only the first bin record found for the folder is visited.
        bins_.SetFilter(fld::Folder, folder.Key);
        bins_.First();
        if (!bins_.Eof() && !visit_({bins_.RecKey(), bins_.FieldByName(fld::FolderName).AsString(), true}))
          return false;
      }
      stack.push_back({Children(folder.Key)});  // invalidates `top`
    }
    return true;
  }

  TMTable folders_, bins_;
  bool withBins_;
  // Held by reference, so the callback must outlive the walk, as it does inside WalkSearchFolders.
  const std::function<bool(const TSearchFolder&)>& visit_;
};

}  // namespace

bool WalkSearchFolders(TStoreDb& db, int64_t startFolder, bool withSubFolders, bool withBins,
                       const std::function<bool(const TSearchFolder&)>& visit) {
  TFolderWalk walk(db, withBins, visit);
  return walk.Run(startFolder, withSubFolders);
}

}  // namespace velmor
