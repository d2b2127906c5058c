// The notifications every change sends, in order, and the folder counters
// they move. Changes of a mail send the same through a folder tree and
// through an in-memory view that lists it (typed tests); inserting,
// deleting and the folder filter are the folder tree's own.
#include "LiveFixture.h"

namespace velmor::test {
namespace {

using K = TMDNotifyKind;

// ---- the folder tree and the view alike

template <class TUnderTest>
class NotificationKindsTest : public SetKindFixture<TUnderTest> {};
// Each test runs once per entry of SetKinds, and its name is suffixed with FolderTree or MemTree.
TYPED_TEST_SUITE(NotificationKindsTest, SetKinds, SetKindNames);

// The unread delta stays with the removal from A and with the insertion into B, so each folder's
// counter moves right after its list changes.
TYPED_TEST(NotificationKindsTest, UnreadMoveSendsRemovedUnreadInsertedUnread) {
  const int64_t m = this->AddListed("mail", true, 1);
  ASSERT_TRUE(this->set->Locate(m));
  this->set->MoveToFolder(this->folderB);
  std::vector<TMDNotifyRec> got = this->Drain();
  ASSERT_EQ(Kinds(got), (TKinds{K::mnkRemoved, K::mnkUnread, K::mnkInserted, K::mnkUnread}));
  EXPECT_EQ(got[0].folder, this->folderA);
  EXPECT_EQ(got[0].rootKey, m);
  EXPECT_EQ(got[1].folder, this->folderA);
  EXPECT_EQ(got[1].delta, -1);
  EXPECT_EQ(got[2].folder, this->folderB);
  // The removal from A names the mail as its own root, while the insertion into B carries a root
  // key of 0.
  EXPECT_EQ(got[2].rootKey, 0);
  EXPECT_EQ(got[3].folder, this->folderB);
  EXPECT_EQ(got[3].delta, 1);
  this->ExpectCountersExact();
  // A's "below" counter (folder B lies below A) still counts the mail.
  EXPECT_EQ(StoredFolderCounters(this->main->Db())[this->folderA], (TFolderCounters{0, 1}));
}

// The edit writes the same subject as before. Posting compares values, so nothing is sent.
TYPED_TEST(NotificationKindsTest, EditWithoutChangeSendsNothing) {
  const int64_t m = this->AddListed("mail", false, 1);
  ASSERT_TRUE(this->set->Locate(m));
  this->set->Edit();
  this->set->FieldByName(fld::Subject).SetAsString("mail");
  this->set->Post();
  EXPECT_TRUE(this->Drain().empty());
}

// Edits and what they send: (what the edit does) -> kinds, folders, deltas.
TYPED_TEST(NotificationKindsTest, EditsSendTheirKindsAndExactUnreadDeltas) {
  struct TCase {
    const char* name;
    bool unreadBefore;
    // The edit receives the set, a mail that can serve as a parent, and folder B as a target.
    std::function<void(TMDataSet&, int64_t top, int64_t other)> edit;
    TKinds kinds;
    std::vector<int> deltas;  // of the mnkUnread notifications, in order
  };
  const std::vector<TCase> cases = {
      {"read to unread", false, [](TMDataSet& s, int64_t, int64_t) { s.FieldByName(fld::Unread).SetAsBoolean(true); },
       {K::mnkChanged, K::mnkUnread}, {+1}},
      {"unread to read", true, [](TMDataSet& s, int64_t, int64_t) { s.FieldByName(fld::Unread).SetAsBoolean(false); },
       {K::mnkChanged, K::mnkUnread}, {-1}},
      {"subject only", true, [](TMDataSet& s, int64_t, int64_t) { s.FieldByName(fld::Subject).SetAsString("new"); },
       {K::mnkChanged}, {}},
      // Folder and unread change together: the new folder gets the new state.
      {"folder and read->unread", false,
       [](TMDataSet& s, int64_t, int64_t other) {
         s.SetFolderKey(other);
         s.FieldByName(fld::Unread).SetAsBoolean(true);
       },
       {K::mnkRemoved, K::mnkInserted, K::mnkUnread}, {+1}},
      {"folder and unread->read", true,
       [](TMDataSet& s, int64_t, int64_t other) {
         s.SetFolderKey(other);
         s.FieldByName(fld::Unread).SetAsBoolean(false);
       },
       {K::mnkRemoved, K::mnkUnread, K::mnkInserted}, {-1}},
      // A parent change with an unread change sends its delta too.
      {"parent and read->unread", false,
       [](TMDataSet& s, int64_t top, int64_t) {
         s.SetParentKey(top);
         s.FieldByName(fld::Unread).SetAsBoolean(true);
       },
       {K::mnkMoved, K::mnkUnread}, {+1}},
  };
  // Every mail gets its own creation time, and the view lists its mails in that same order.
  double created = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case adds a fresh parent candidate and a fresh mail, so no case depends on the one
    // before it.
    const int64_t top = this->AddListed("top", false, created++);
    const int64_t m = this->AddListed("mail", c.unreadBefore, created++);
    ASSERT_TRUE(this->set->Locate(m));
    this->set->Edit();
    c.edit(*this->set, top, this->folderB);
    this->set->Post();
    std::vector<TMDNotifyRec> got = this->Drain();
    EXPECT_EQ(Kinds(got), c.kinds);
    std::vector<int> deltas;
    for (const TMDNotifyRec& r : got)
      if (r.kind == K::mnkUnread) deltas.push_back(r.delta);
    EXPECT_EQ(deltas, c.deltas);
    this->ExpectCountersExact();
  }
}

// ---- the folder tree

class NotificationTest : public LiveFixture {};

TEST_F(NotificationTest, ReplyInsertSendsMovedThenInsertedThenUnread) {
  const int64_t top = AddMail(*tree, "top");
  Drain();
  const int64_t reply = AddMail(*tree, "re: top", true, top);
  std::vector<TMDNotifyRec> got = Drain();
  ASSERT_EQ(Kinds(got), (TKinds{K::mnkMoved, K::mnkInserted, K::mnkUnread}));
  // The reply is first reported as moved under the root "top", after having been its own root, and
  // only then as inserted.
  EXPECT_EQ(got[0].rootKey, top);   // new root
  EXPECT_EQ(got[0].delta, reply);   // old root: the reply itself
  EXPECT_EQ(got[1].rootKey, top);
  EXPECT_EQ(got[1].recKey, reply);
  EXPECT_EQ(got[2].folder, folderA);
  EXPECT_EQ(got[2].delta, 1);
  // Every notification carries kNotifyMarker.
  for (const TMDNotifyRec& r : got) EXPECT_EQ(r.marker, kNotifyMarker);
  ExpectCountersExact();
}

TEST_F(NotificationTest, SubtreeDeleteSendsTopLastWithLastOfBatch) {
  const int64_t top = AddMail(*tree, "top", true);
  const int64_t r1 = AddMail(*tree, "r1", true, top);
  const int64_t r2 = AddMail(*tree, "r2", false, r1);
  Drain();
  std::vector<int64_t> deleted;
  tree->OnRecKeyDeleted = [&](int64_t k) { deleted.push_back(k); };
  ASSERT_TRUE(tree->Locate(top));
  // Deleting "top" deletes its whole subtree. The deepest record goes first and "top" last, and
  // the callback sees the same order.
  tree->Delete();
  std::vector<TMDNotifyRec> removed;
  for (const TMDNotifyRec& r : Drain())
    if (r.kind == K::mnkRemoved) removed.push_back(r);
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed.back().recKey, top);
  for (size_t i = 0; i < removed.size(); ++i) {
    // Only the last removal of the batch sets lastOfBatch, and every removal names "top" as its
    // root.
    EXPECT_EQ(removed[i].lastOfBatch, i + 1 == removed.size());
    EXPECT_EQ(removed[i].rootKey, top);
  }
  EXPECT_EQ(deleted, (std::vector<int64_t>{r2, r1, top}));
  EXPECT_EQ(tree->TotalCount(), 0);
  ExpectCountersExact();
}

TEST_F(NotificationTest, OverlappingSelectionDeletesEachRecordOnce) {
  const int64_t top = AddMail(*tree, "top");
  const int64_t reply = AddMail(*tree, "reply", false, top);
  const int64_t other = AddMail(*tree, "other");
  Drain();
  tree->AddSelected(reply);  // the reply first: it must go with its top
  tree->AddSelected(top);
  tree->AddSelected(other);
  int deletedCalls = 0;
  tree->OnRecKeyDeleted = [&](int64_t) { ++deletedCalls; };
  // The reply is also part of top's subtree, yet it is removed once. The three removals form a
  // single batch.
  tree->DeleteSelected();
  std::vector<TMDNotifyRec> got = Drain();
  std::vector<int64_t> keys;
  int lastFlags = 0;
  for (const TMDNotifyRec& r : got) {
    if (r.kind != K::mnkRemoved) continue;
    keys.push_back(r.recKey);
    lastFlags += r.lastOfBatch;
  }
  EXPECT_EQ(keys, (std::vector<int64_t>{reply, top, other}));
  EXPECT_EQ(lastFlags, 1);
  // The flagged removal is also the last notification to arrive.
  EXPECT_TRUE(got.back().lastOfBatch);
  EXPECT_EQ(deletedCalls, 3);
  EXPECT_EQ(tree->SelectedCount(), 0);
}

// Two trees over folders A and B share one data thread. Each link sees only the insert into its
// own folder, but a reload reaches both of them.
TEST_F(NotificationTest, FolderTreePassesOnlyItsFolderAndReload) {
  auto other = MakeMailTree(*main, "TblLstEMail", folderB);
  TRecordingLink linkA, linkB;
  tree->AddLink(&linkA);
  other->AddLink(&linkB);
  AddMail(*tree, "in A");
  AddMail(*other, "in B");
  other->FlushAndReload();
  Drain();
  EXPECT_EQ(Kinds(linkA.seen), (TKinds{K::mnkInserted, K::mnkReload}));
  EXPECT_EQ(Kinds(linkB.seen), (TKinds{K::mnkInserted, K::mnkReload}));
  EXPECT_EQ(linkB.seen[0].folder, folderB);
}

TEST_F(NotificationTest, SuspendedSetSendsOnlyUnreadDeltas) {
  // While updates are suspended, only the unread delta still reaches the GUI queue, so the folder
  // counters stay exact.
  tree->BeginUpdate();
  AddMail(*tree, "quiet", true);
  std::vector<TMDNotifyRec> got = Drain();
  EXPECT_EQ(Kinds(got), (TKinds{K::mnkUnread}));
  TRecordingLink link;
  tree->AddLink(&link);
  // EndUpdate sends one refresh for folder A straight to the links, without pumping the queue. The
  // link was added after the insert, so it sees only the refresh.
  tree->EndUpdate();
  ASSERT_EQ(link.seen.size(), 1u);
  EXPECT_EQ(link.seen[0].kind, K::mnkRefresh);
  EXPECT_EQ(link.seen[0].folder, folderA);
  ExpectCountersExact();
}

}  // namespace
}  // namespace velmor::test
