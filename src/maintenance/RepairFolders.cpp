// Steps 2 and 3: the mail-folder tree and the support folders.
#include "maintenance/RepairSteps.h"
#include "maintenance/RepairStore.h"

#include "store/FieldNames.h"
#include "store/StoreFolders.h"
#include "store/StoreSchema.h"

#include <map>
#include <set>

namespace velmor {

namespace {

// A system folder of key `key` with its record type and owner: inserted when
// missing, its type and owner set when wrong. Returns whether anything was
// wrong (and, when repairing, changed).
bool EnsureSystemFolder(TStoreDb& db, int64_t key, int recType, int64_t owner, bool repair) {
  // NULL Folder and ParentKey read as 0.
  TStoreStatement st(db, "SELECT RecType, IFNULL(Folder, 0), IFNULL(ParentKey, 0) FROM main.Support WHERE RecKey = ?1");
  st.Bind(1, key);
  if (!st.Step()) {
    // A missing record counts as a finding; the repair calls CreateSystemRecords.
    if (repair) CreateSystemRecords(db);
    return true;
  }
  // Correct means the expected type and owner, and no parent.
  if (st.Int(0) == recType && st.Int(1) == owner && st.Int(2) == 0) return false;
  if (repair) {
    // The repair also clears ParentKey, matching the check above.
    TStoreStatement fix(db, "UPDATE main.Support SET RecType = ?1, Folder = ?2, ParentKey = 0 WHERE RecKey = ?3");
    fix.Bind(1, static_cast<int64_t>(recType)).Bind(2, owner).Bind(3, key).Step();
  }
  return true;
}

int64_t CountSupport(TStoreDb& db, int lo, int hi) {
  TStoreStatement st(db, "SELECT count(*) FROM main.Support WHERE RecType BETWEEN ?1 AND ?2");
  st.Bind(1, static_cast<int64_t>(lo)).Bind(2, static_cast<int64_t>(hi));
  // No row gives 0.
  return st.Step() ? st.Int(0) : 0;
}

}  // namespace

// ---- step 2

void TRepairFolders::Prepare() {
  OpenStore();
  ItemCount = static_cast<int32_t>(CountSupport(Db(), rtMailFolder, rtMailFolder));
}

void TRepairFolders::Process() {
  TStoreDb& db = Db();
  TRepairWrite write(db, Repairing());
  // "In" is checked first, since every unconnected folder below is hung under it.
  if (EnsureSystemFolder(db, kInFolderKey, rtMailFolder, 0, Repairing())) Found();

  struct TFolder {
    int64_t parent, owner;
  };
  // std::map orders the folders by key, which fixes the order of the walks and updates.
  std::map<int64_t, TFolder> folders;  // by key: table order
  {
    TStoreStatement st(db, "SELECT RecKey, IFNULL(ParentKey, 0), IFNULL(Folder, 0) FROM main.Support WHERE RecType = 0");
    while (st.Step()) folders[st.Int(0)] = {st.Int(1), st.Int(2)};
  }
  // In check-only mode "In" may be missing from the table; adding it here keeps its children from
  // also counting as unconnected.
  folders.try_emplace(kInFolderKey, TFolder{0, 0});  // check-only: as the repair would have it
  std::map<int64_t, int64_t> newParent;               // folders whose ParentKey changes
  auto reconnect = [&](int64_t key) {
    newParent[key] = kInFolderKey;
    Log(FormatLog(kUnconnectedFolderText, FolderName(db, key)));
  };
  // Parents that do not exist (or the folder itself).
  for (auto& [key, f] : folders) {
    if (key == kInFolderKey) {
      // "In" must have no parent; it is set to 0 without a log line.
      if (f.parent != 0) newParent[key] = 0;
    } else if (f.parent == key || !folders.count(f.parent)) {
      reconnect(key);
    }
  }
  auto parentOf = [&](int64_t key) {
    auto it = newParent.find(key);
    // A pending change wins over the stored parent, so the loop walk sees folders already
    // reconnected.
    return it != newParent.end() ? it->second : folders[key].parent;
  };
  // Loops: each chain of parents is walked once; a link back onto the chain
  // being walked is cut there.
  enum : char { kUnknown, kOnPath, kRooted };
  std::map<int64_t, char> state;
  state[kInFolderKey] = kRooted;
  for (auto& [key, f] : folders) {
    std::vector<int64_t> path;
    // A walk stops at a folder already rooted by an earlier walk or by "In".
    for (int64_t cur = key; state[cur] == kUnknown;) {
      state[cur] = kOnPath;
      path.push_back(cur);
      const int64_t next = parentOf(cur);
      // E.g. 5 has parent 7 and 7 has parent 5: the walk from 5 reaches 7, sees 5 on its path and
      // reconnects 7 under "In", so both end up rooted.
      if (state[next] == kOnPath) {
        reconnect(cur);
        break;
      }
      cur = next;
    }
    // Every folder on the path is rooted now, through "In" or through a folder rooted earlier.
    for (int64_t k : path) state[k] = kRooted;
  }

  TStoreStatement update(db, "UPDATE main.Support SET ParentKey = ?1, Folder = 0 WHERE RecKey = ?2");
  for (auto& [key, f] : folders) {
    const int64_t parent = parentOf(key);
    // A mail folder must have Folder 0, so a non-zero owner is a finding even when the parent is
    // right.
    if (parent != f.parent || f.owner != 0) {
      Found();
      if (Repairing()) {
        // One prepared statement is reused; Reset readies it for new bindings.
        update.Reset();
        update.Bind(1, parent).Bind(2, key).Step();
      }
    }
    Advance();
  }
  write.Commit();
}

// ---- step 3

void TRepairSupportFolders::Prepare() {
  OpenStore();
  ItemCount = static_cast<int32_t>(CountSupport(Db(), rtBinFolder, rtContactsFolder));
}

void TRepairSupportFolders::Process() {
  struct TKind {
    int recType;
    int64_t main;
    int contentType;
    bool mailContent;  // the contents are mail (Mail table), else Support records
    const char* logText;
  };
  // For each kind: its record type, its main folder, the record type of its contents, where they
  // are kept, and the log text for an unconnected folder.
  static const TKind kKinds[] = {
      {rtBinFolder, kRecycleBinKey, rtMail, true, kUnconnectedBinText},
      {rtContactsFolder, kContactsFolderKey, rtContact, false, kUnconnectedContactsText},
      {rtRulesFolder, kRulesFolderKey, rtRule, false, kUnconnectedRulesText},
  };
  TStoreDb& db = Db();
  TRepairWrite write(db, Repairing());
  // Read once: a support folder is valid only when owned by one of these mail folders.
  std::set<int64_t> mailFolders;
  {
    TStoreStatement st(db, "SELECT RecKey FROM main.Support WHERE RecType = 0");
    while (st.Step()) mailFolders.insert(st.Int(0));
  }
  bool mailToMainBin = false;
  for (const TKind& kind : kKinds) {
    // The main folder of each kind is kept, owned by "In".
    if (EnsureSystemFolder(db, kind.main, kind.recType, kInFolderKey, Repairing())) Found();
    std::vector<std::pair<int64_t, int64_t>> list;  // key, owner
    {
      // The list is collected before any change, so the deletes below do not touch the open
      // statement.
      TStoreStatement st(db, "SELECT RecKey, IFNULL(Folder, 0) FROM main.Support WHERE RecType = ?1 ORDER BY RecKey");
      st.Bind(1, static_cast<int64_t>(kind.recType));
      while (st.Step()) list.emplace_back(st.Int(0), st.Int(1));
    }
    for (auto [key, owner] : list) {
      if (key == kind.main) {
        // The main folders stay, whatever their owner says: owned by "In".
        // (EnsureSystemFolder has set it.)
      } else if (!mailFolders.count(owner)) {
        Found();
        const std::string name = FolderName(db, key);
        const char* countSql = kind.mailContent
                                   ? "SELECT count(*) FROM main.Mail WHERE RecType = ?1 AND Folder = ?2"
                                   : "SELECT count(*) FROM main.Support WHERE RecType = ?1 AND Folder = ?2";
        TStoreStatement count(db, countSql);
        count.Bind(1, static_cast<int64_t>(kind.contentType)).Bind(2, key);
        // Counted before the move, for the log line.
        const int64_t moved = count.Step() ? count.Int(0) : 0;
        if (Repairing()) {
          const char* moveSql = kind.mailContent
                                    ? "UPDATE main.Mail SET Folder = ?1 WHERE RecType = ?2 AND Folder = ?3"
                                    : "UPDATE main.Support SET Folder = ?1 WHERE RecType = ?2 AND Folder = ?3";
          TStoreStatement move(db, moveSql);
          // The contents go to the kind's main folder, and then the orphaned folder record is
          // deleted.
          move.Bind(1, kind.main).Bind(2, static_cast<int64_t>(kind.contentType)).Bind(3, key).Step();
          TStoreStatement drop(db, "DELETE FROM main.Support WHERE RecKey = ?1");
          drop.Bind(1, key).Step();
        }
        // An empty orphan is still found and, when repairing, deleted, but it writes no log line.
        if (moved > 0) {
          Log(FormatLog(kind.logText, name));
          if (kind.mailContent) mailToMainBin = true;
        }
      }
      Advance();
    }
  }
  // Called once, after all kinds, and only when mail of an orphaned bin had to go to the main bin.
  if (mailToMainBin) KeepMainBin(db, *this, Repairing());
  write.Commit();
}

}  // namespace velmor
