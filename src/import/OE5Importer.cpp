/*
 * Lists and imports mail stores whose folder list and folders are DBX files, found through
 * identities in the current user's registry. FindMailboxes offers each identity's store root with
 * a user name and the label of its first usable account key. BuildFolderTree reads the key file's
 * folder records, makes the inbox record a child of the top node or the top node itself, and
 * attaches the rest breadth-first by parent id; it sets treeRoot_, which ImportFolders needs.
 * ImportFolders walks the tree depth-first and imports each checked node's file through ImportDbx.
 */
#include "import/OE5Importer.h"

#include "import/DbxFile.h"
#include "text/TextUtils.h"

#include <map>
#include <set>

namespace velmor {

namespace {

// A bulk of the raw-message store that ends however the import ends.
class TBulk {
public:
  // EndBulk runs in the destructor, so an exception leaving ImportDbx still ends the bulk it
  // began.
  explicit TBulk(IRawMessageStore& store) : store_(store) { store_.BeginBulk(); }
  ~TBulk() { store_.EndBulk(); }
  // Copying is removed so EndBulk runs once for each BeginBulk.
  TBulk(const TBulk&) = delete;
  TBulk& operator=(const TBulk&) = delete;

private:
  IRawMessageStore& store_;
};

// kOEInboxId is the record id taken as the inbox; kOERootData is the top node's data and the
// parent id under which top-level records attach.
constexpr int64_t kOEInboxId = 4;
constexpr int64_t kOERootData = 1;
constexpr size_t kMaxFolderDepth = 64;

}  // namespace

// "a\r\nb\rc\n" gives "a", "b", "c"; two adjacent breaks other than CR LF yield an empty line, and
// a last line without a break is kept.
TStringList SplitDbxLines(const std::string& text) {
  TStringList lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool TOE5MailImporter::AddMailbox(const std::string& dir, bool manual) {
  AddEntry({dir, kUnknown, kUnknown}, manual);
  return true;
}

void TOE5MailImporter::FindMailboxes() {
  if (!System()) return;
  const IRegistryReader& hkcu = System()->CurrentUser();
  const std::string accountsPath = "Software\\Microsoft\\Internet Account Manager\\Accounts";
  // An identity without a Store Root is skipped; environment variables in the root are expanded
  // before LocalPath.
  for (const std::string& identity : hkcu.SubKeys("Identities")) {
    std::string key = "Identities\\" + identity;
    if (!hkcu.KeyExists(key)) continue;
    std::string name = hkcu.ReadString(key, "UserName");
    if (name.empty()) name = kUnknown;
    std::string root = hkcu.ReadString(key + "\\Software\\Microsoft\\Outlook Express\\5.0", "Store Root");
    if (root.empty()) continue;
    root = System()->ExpandEnvironment(root);
    // The account: the first "0..." subkey that opens, under the identity
    // first, then directly under the user's key.
    std::string listKey = key + "\\" + accountsPath;
    // The identity's own account list is enumerated when it exists, otherwise the user's.
    if (!hkcu.KeyExists(listKey)) listKey = accountsPath;
    std::string account;
    TMailImportAccount settings;
    for (const std::string& sub : hkcu.SubKeys(listKey)) {
      // Only subkeys whose name starts with '0' are accounts.
      if (sub.empty() || sub[0] != '0') continue;
      std::string accountKey;
      // Each account subkey is looked for under the identity first, even when the user's list is
      // enumerated.
      if (hkcu.KeyExists(key + "\\" + accountsPath + "\\" + sub))
        accountKey = key + "\\" + accountsPath + "\\" + sub;
      else if (hkcu.KeyExists(accountsPath + "\\" + sub))
        accountKey = accountsPath + "\\" + sub;
      else
        continue;
      settings = {hkcu.ReadString(accountKey, "SMTP Display Name"), hkcu.ReadString(accountKey, "SMTP Email Address"),
                  hkcu.ReadString(accountKey, "POP3 Server"), hkcu.ReadString(accountKey, "SMTP Server"),
                  hkcu.ReadString(accountKey, "POP3 User Name")};
      // The account label is the SMTP address, else the account name, else kUnknown; settings stay
      // blank when no account key opens.
      account = settings.email;
      if (account.empty()) account = hkcu.ReadString(accountKey, "Account Name");
      break;
    }
    if (account.empty()) account = kUnknown;
    AddEntry({LocalPath(root), name, account, settings}, false);
  }
}

void TOE5MailImporter::BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree,
                                       const std::string& newFolderName, bool intoIn) {
  treeRoot_ = mailboxPath;
  // The tree is rebuilt from nothing; kOERootData on the top node lets top-level records attach to
  // it.
  tree.clear();
  TImpFolderNode& top = tree.emplace_back();
  top.name = newFolderName;
  top.data = kOERootData;
  top.checked = true;

  TMailboxDir dir(mailboxPath);
  std::optional<std::string> listName = dir.FindNoCase({}, KeyFileName());
  // Without the key file, or when it cannot be opened, the tree holds only the top node.
  if (!listName) return;
  TOEDBXFile list;
  TUniqueFd fd(dir.OpenFile({*listName}));
  if (fd.Get() < 0) return;
  // Release hands fd ownership to list.
  list.OpenFd(fd.Release());

  // Every usable folder record first, then the tree from the root down, so a
  // folder whose parent comes later in the file still finds it.
  std::vector<TOEDBXFolder> folders;
  TOEDBXFolder f;
  for (bool more = list.FirstFolder(f); more; more = list.NextFolder(f))
    if (f.parentId >= 0 && !f.fileName.empty() && IsSingleComponent(f.fileName)) folders.push_back(f);

  auto fill = [&](TImpFolderNode& node, const TOEDBXFolder& folder) {
    node.rel = {folder.fileName};
    node.file = dir.Display(node.rel);
    node.image = 0;
    node.checked = true;
  };
  // placed starts with both fixed ids so neither is attached again as a child; it also keeps a
  // repeated record id from making a second node.
  std::set<int64_t> placed{kOERootData, kOEInboxId};
  TImpFolderNode* inbox = nullptr;
  for (const TOEDBXFolder& folder : folders) {
    if (folder.id != kOEInboxId) continue;
    // With intoIn the top node itself becomes the inbox, named "In" and importing the inbox file,
    // while its data stays kOERootData.
    if (intoIn) {
      inbox = &top;
      top.name = "In";
      top.rel = {folder.fileName};
      top.file = dir.Display(top.rel);
    } else {
      inbox = &top.Add(folder.displayName, true);
      fill(*inbox, folder);
    }
    break;
  }
  std::multimap<int64_t, size_t> byParent;
  for (size_t i = 0; i < folders.size(); ++i) byParent.emplace(folders[i].parentId, i);
  // Breadth-first queue of nodes with the id whose child records they receive; records whose
  // parent is kOEInboxId go under whichever node stands for the inbox.
  std::vector<std::pair<TImpFolderNode*, int64_t>> queue{{&top, kOERootData}};
  if (inbox) queue.push_back({inbox, kOEInboxId});
  // Depths cap the tree at kMaxFolderDepth levels below the top node.
  std::map<const TImpFolderNode*, size_t> depth{{&top, 0}};
  if (inbox) depth[inbox] = 1;
  for (size_t q = 0; q < queue.size(); ++q) {
    auto [node, id] = queue[q];
    size_t d = depth[node];
    if (d >= kMaxFolderDepth) continue;
    auto range = byParent.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
      const TOEDBXFolder& folder = folders[it->second];
      // An id already placed is skipped, so cycles or duplicates cannot repeat nodes.
      if (!placed.insert(folder.id).second) continue;
      TImpFolderNode& child = node->Add(folder.displayName, true);
      fill(child, folder);
      // data carries the record id, which ImportFolders passes to ImportDbx as the target folder.
      child.data = folder.id;
      depth[&child] = d + 1;
      queue.push_back({&child, folder.id});
    }
  }
}

TImportFolderResult TOE5MailImporter::ImportDbx(int fd, int64_t folder, IRawMessageStore& store,
                                                TImportControl& control) {
  TImportFolderResult result;
  result.folder = folder;
  TOEDBXFile dbx;
  dbx.OpenFd(fd);
  // Progress counts records, from 0 up to Count.
  if (control.current) control.current(0, dbx.Count());
  TBulk bulk(store);
  std::optional<std::string> text;
  for (size_t i = 0; i < dbx.Count() && !control.Stopped(); ++i) {
    bool more;
    try {
      // The first record is read with FirstMessage and each later one with NextMessage.
      more = i == 0 ? dbx.FirstMessage(text) : dbx.NextMessage(text);
    } catch (const EDBXError&) {
      // A damaged record: counted, and the next record is read.
      ++result.found;
      ++result.unreadable;
      continue;
    }
    // The loop ends early when the reader runs out before Count records.
    if (!more) break;
    ++result.found;
    // A record without text counts as found and unreadable.
    if (!text || text->empty()) {
      ++result.unreadable;
      continue;
    }
    // A negative return from StoreRawMessage counts as unreadable.
    if (store.StoreRawMessage(SplitDbxLines(*text), folder, "", control.tryThread, false) < 0)
      ++result.unreadable;
    else
      ++result.stored;
    if (control.current) control.current(i + 1, dbx.Count());
  }
  return result;
}

TImportResult TOE5MailImporter::ImportFolders(TImpFolderTree& tree, IRawMessageStore& store,
                                              TImportControl& control) {
  TImportResult result;
  // An empty tree yields an empty result.
  if (tree.empty()) return result;
  TMailboxDir dir(treeRoot_);
  std::vector<TImpFolderNode*> todo{&tree[0]};
  uint64_t nodesDone = 0;
  while (!todo.empty() && !control.Stopped()) {
    TImpFolderNode* node = todo.back();
    todo.pop_back();
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) todo.push_back(&*it);
    // Only checked nodes with a file are imported; with intoIn the top node has the inbox file and
    // is imported too.
    if (!node->checked || node->rel.empty()) continue;
    TUniqueFd fd(dir.OpenFile(node->rel));
    if (fd.Get() < 0) continue;  // a folder without its file has no mail
    if (control.status) control.status("Importing " + node->name);
    // ImportDbx takes over the fd, so fd gives it up with Release.
    TImportFolderResult r = ImportDbx(fd.Release(), node->data, store, control);
    r.name = node->name;
    r.file = node->file;
    result.folders.push_back(std::move(r));
    if (control.nodeDone) control.nodeDone(++nodesDone);
  }
  result.stopped = control.Stopped();
  return result;
}

}  // namespace velmor
