/*
 * Holds the folder-tree nodes and their check marks, an importer's detected and manual mailboxes,
 * and the step that turns a marked tree into store folders. CreateStoreFolders runs after the user
 * has set the marks and writes each counting node's store-folder key into its data, which
 * ImportFolders reads afterwards. AddMbxTopNodes builds the top nodes a tree starts with. The tree
 * walks use explicit stacks instead of recursion.
 */
#include "import/MailImporter.h"

#include "platform/IniFile.h"
#include "store/StoreDb.h"
#include "store/StoreFolders.h"
#include "text/TextUtils.h"

#include <stdexcept>

namespace velmor {

TImpFolderNode& TImpFolderNode::Add(std::string childName, bool childChecked) {
  // children is a deque, so the returned reference stays valid while more siblings are added.
  TImpFolderNode& child = children.emplace_back();
  child.name = std::move(childName);
  child.checked = childChecked;
  return child;
}

void TImpFolderNode::SetChecked(bool value) {
  std::vector<TImpFolderNode*> todo{this};
  while (!todo.empty()) {
    TImpFolderNode* n = todo.back();
    todo.pop_back();
    n->checked = value;
    for (TImpFolderNode& c : n->children) todo.push_back(&c);
  }
}

bool TImpFolderNode::Counts() const {
  std::vector<const TImpFolderNode*> todo{this};
  while (!todo.empty()) {
    const TImpFolderNode* n = todo.back();
    todo.pop_back();
    // Stops at the first checked node, so an unchecked node with a checked descendant still
    // counts.
    if (n->checked) return true;
    for (const TImpFolderNode& c : n->children) todo.push_back(&c);
  }
  return false;
}

int64_t TStoreImportFolders::CreateFolder(const std::string& name, int64_t parent, int sortOrder) {
  int64_t key = CreateMailFolder(db_, name, parent);
  // The sort order is written by a second statement after the folder has been created.
  TStoreStatement st(db_, "UPDATE main.Support SET SortOrder = ?1 WHERE RecKey = ?2");
  st.Bind(1, static_cast<int64_t>(sortOrder)).Bind(2, key);
  st.Step();
  return key;
}

int64_t TStoreImportFolders::CreateBin(const std::string& name, int64_t owner) {
  return CreateBinFolder(db_, name, owner);
}

void TMailImporter::AddEntry(TMailImportDb entry, bool manual) {
  if (manual)
    manual_ = std::move(entry);
  else
    detected_.push_back(std::move(entry));
}

const TMailImportDb& TMailImporter::Item(size_t index) const {
  // Detected entries come first and the manual one follows: with 2 detected and a manual entry, 0
  // and 1 are detected, 2 is manual, and 3 throws.
  if (index < detected_.size()) return detected_[index];
  if (index == detected_.size() && manual_) return *manual_;
  throw std::out_of_range("TMailImporter::Item");
}

std::string TMailImporter::LocalPath(const std::string& windowsPath) const {
  if (system_) {
    // When the system cannot map the path, the Windows path is returned unchanged.
    std::optional<std::string> mapped = system_->MapPath(windowsPath);
    if (mapped) return *mapped;
  }
  return windowsPath;
}

namespace {

// Creates the folders of parent's counting children below parent's store
// folder, depth first in tree order, without recursion.
void CreateChildFolders(TImpFolderNode& top, IImportFolders& folders) {
  // The caller must set top.data first; each parent's data is the key its children are created
  // under.
  std::vector<TImpFolderNode*> todo{&top};
  while (!todo.empty()) {
    TImpFolderNode* parent = todo.back();
    todo.pop_back();
    // The starting value counts all children, skipped ones included: with 3 children the created
    // ones get 50, 40 and 30 in tree order.
    int order = static_cast<int>(parent->children.size()) * 10 + 20;
    std::vector<TImpFolderNode*> created;
    for (TImpFolderNode& child : parent->children) {
      // A child that does not count gets no folder, and its subtree is never visited.
      if (!child.Counts()) continue;
      child.data = folders.CreateFolder(child.name, parent->data, order);
      order -= 10;
      created.push_back(&child);
    }
    // Pushed in reverse so that the first child is popped next, which gives depth-first tree
    // order.
    for (auto it = created.rbegin(); it != created.rend(); ++it) todo.push_back(*it);
  }
}

// Counts checked nodes only, top nodes and the bin included, not nodes that merely have checked
// descendants.
int CountChecked(const TImpFolderTree& tree) {
  int n = 0;
  std::vector<const TImpFolderNode*> todo;
  for (const TImpFolderNode& t : tree) todo.push_back(&t);
  while (!todo.empty()) {
    const TImpFolderNode* node = todo.back();
    todo.pop_back();
    if (node->checked) ++n;
    for (const TImpFolderNode& c : node->children) todo.push_back(&c);
  }
  return n;
}

}  // namespace

int TMailImporter::CreateStoreFolders(TImpFolderTree& tree, bool intoIn, const std::string& newFolderName,
                                      IImportFolders& folders, int64_t inFolder, int64_t inBin) {
  if (tree.empty()) return 0;
  TImpFolderNode& first = tree[0];
  TImpFolderNode* bin = tree.size() > 1 ? &tree[1] : nullptr;
  if (intoIn) {
    // Into In, the first node takes the existing folder; no folder is created for it.
    first.data = inFolder;
    CreateChildFolders(first, folders);
    if (bin && bin->Counts()) bin->data = inBin;
  } else {
    std::string name = Trim(newFolderName);
    // The new folder is also created when only the bin is checked, because the bin folder is made
    // with first.data as its owner.
    if (first.Counts() || (bin && bin->checked)) {
      // Sort order 0 for the new top folder.
      first.data = folders.CreateFolder(name, inFolder, 0);
      CreateChildFolders(first, folders);
    }
    if (bin && bin->Counts()) bin->data = folders.CreateBin(name + ": Recycle bin", first.data);
  }
  return CountChecked(tree);
}

TImpFolderNode& AddMbxTopNodes(TImpFolderTree& tree, const std::string& newFolderName, bool intoIn,
                               const std::string& inboxName) {
  tree.clear();
  TImpFolderNode& first = tree.emplace_back();
  TImpFolderNode& bin = tree.emplace_back();
  // Image 2 shows the node as a recycle bin.
  bin.image = 2;
  if (intoIn) {
    first.name = "In";
    first.checked = true;
    bin.name = "Recycle bin";
    bin.checked = false;
    return first;
  }
  first.name = newFolderName;
  first.checked = true;
  bin.name = newFolderName + ":Recycle bin";
  bin.checked = false;
  // Into a new folder, the inbox child is returned, so the inbox's file and subfolders are placed
  // below it.
  return first.Add(inboxName, true);
}

std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
  // The text is parsed from memory through SetText; the value is trimmed, and a missing key yields
  // the "" default.
  TIniFile ini("");
  ini.SetText(text);
  return Trim(ini.ReadString(section, key, ""));
}

}  // namespace velmor
