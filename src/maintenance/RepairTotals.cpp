// Steps 6 and 7: the "below" unread counters of the folder tree, and
// attachment records without their mail.
#include "maintenance/RepairStore.h"
#include "maintenance/RepairSteps.h"
#include "store/StoreSchema.h"

#include <unordered_map>
#include <unordered_set>

namespace velmor {

// ---- step 6

void TRepairUnreadFolders::Prepare() {
  // ItemCount is the number of folder records (RecType 0). It is the progress total, and Process
  // reports all of it at once with Advance(ItemCount) after the pass.
  OpenStore();
  ItemCount = static_cast<int32_t>(CountRows(Db(), "SELECT count(*) FROM main.Support WHERE RecType = 0"));
}

void TRepairUnreadFolders::Process() {
  TStoreDb& db = Db();
  TRepairWrite write(db, Repairing());
  struct TFolder {
    // parent, own and below come from ParentKey, Integer0 and Integer1; a NULL in any of them
    // reads as 0, so a folder without a parent becomes a child of key 0.
    int64_t parent = 0, own = 0, below = 0;
  };
  std::vector<int64_t> order;
  std::unordered_map<int64_t, TFolder> folders;
  std::unordered_map<int64_t, std::vector<int64_t>> children;
  {
    TStoreStatement st(db, "SELECT RecKey, IFNULL(ParentKey, 0), IFNULL(Integer0, 0), IFNULL(Integer1, 0) "
                           "FROM main.Support WHERE RecType = 0 ORDER BY RecKey");
    while (st.Step()) {
      folders[st.Int(0)] = {st.Int(1), st.Int(2), st.Int(3)};
      order.push_back(st.Int(0));
    }
  }
  // A folder that names itself as parent is left out of children, so it is never summed under
  // itself.
  for (int64_t key : order)
    if (key != folders[key].parent) children[folders[key].parent].push_back(key);

  // Subtotal(P) = sum over the children C of Subtotal(C) + own(C), computed
  // bottom-up with an explicit stack; a folder is entered once, so a loop
  // (step 2 leaves none) cannot make it run for ever.
  std::unordered_map<int64_t, int64_t> subtotal;
  std::unordered_set<int64_t> entered;
  auto total = [&](int64_t root) {
    // Each key is popped once as not done, marked entered and pushed again as done beneath its
    // children, so every child's subtotal exists when the parent is summed. Example: A under root
    // R, B under A with own 3: B gets 0, A gets 0 + 3 = 3, R gets 3 + own(A).
    std::vector<std::pair<int64_t, bool>> stack{{root, false}};
    while (!stack.empty()) {
      auto [key, done] = stack.back();
      stack.pop_back();
      if (done) {
        int64_t sum = 0;
        for (int64_t c : children[key])
          if (subtotal.count(c)) sum += subtotal[c] + folders[c].own;
        subtotal[key] = sum;
        continue;
      }
      if (!entered.insert(key).second) continue;
      stack.push_back({key, true});
      for (int64_t c : children[key]) stack.push_back({c, false});
    }
  };
  total(kInFolderKey);
  // Folders already reached from kInFolderKey are skipped through entered; this pass reaches the
  // folders that are not below it.
  for (int64_t key : order) total(key);

  TStoreStatement set(db, "UPDATE main.Support SET Integer1 = ?1 WHERE RecKey = ?2");
  for (int64_t key : order) {
    // Only folders whose stored below counter differs are reported, and they are rewritten only
    // when repairing.
    if (subtotal[key] == folders[key].below) continue;
    Found();
    if (Repairing()) {
      // The one prepared UPDATE is reset before each new binding so it can be reused for every
      // folder.
      set.Reset();
      set.Bind(1, subtotal[key]).Bind(2, key).Step();
    }
  }
  Advance(ItemCount);
  write.Commit();
}

// ---- step 7

void TRepairAttachments::Prepare() {
  OpenStore();
  ItemCount = static_cast<int32_t>(CountRows(Db(), "SELECT count(*) FROM main.Attachments"));
}

void TRepairAttachments::Process() {
  TStoreDb& db = Db();
  TRepairWrite write(db, Repairing());
  std::unordered_set<int64_t> mails;
  {
    TStoreStatement st(db, "SELECT RecKey FROM main.Mail WHERE RecType = 0");
    while (st.Step()) mails.insert(st.Int(0));
  }
  std::vector<int64_t> orphans;  // rowids
  {
    TStoreStatement st(db, "SELECT rowid, MsgKey FROM main.Attachments");
    while (st.Step()) {
      if (!mails.count(st.Int(1))) orphans.push_back(st.Int(0));
      Advance();
    }
  }
  Found(static_cast<int64_t>(orphans.size()));
  if (Repairing()) {
    TStoreStatement drop(db, "DELETE FROM main.Attachments WHERE rowid = ?1");
    for (int64_t rowid : orphans) {
      drop.Reset();
      drop.Bind(1, rowid).Step();
    }
  }
  write.Commit();
}

}  // namespace velmor
