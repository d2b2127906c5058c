// The Recently Received list: adding, removing, saving and loading.
#include "DbiFixture.h"

#include "store/FieldNames.h"

namespace velmor::test {
namespace {

class RecentlyReceivedTest : public DbiFixture {
protected:
  std::vector<int64_t> Listed() {
    std::vector<int64_t> keys;
    for (const TMViewRow& r : dbi->TblRREMail.Entries()) keys.push_back(r.recKey);
    return keys;
  }
  void Reopen() {
    dbi->Close();
    dbi.reset();
    OpenDbi();
  }
};

TEST_F(RecentlyReceivedTest, AddsOnceAndRemovesWhenReadOrDeleted) {
  TRecentlyReceived& rr = dbi->RecentlyReceived();
  bool button = false;
  rr.OnButtonChanged = [&](bool on) { button = on; };
  const int64_t a = AddMail(kInFolderKey, "a");
  const int64_t b = AddMail(kInFolderKey, "b");
  EXPECT_TRUE(rr.Add(a, 100));
  EXPECT_FALSE(rr.Add(a, 101));   // already listed
  EXPECT_FALSE(rr.Add(4242, 101));  // no such mail
  EXPECT_TRUE(rr.Add(b, 102));
  EXPECT_TRUE(button);
  EXPECT_EQ(Listed(), (std::vector<int64_t>{b, a}));  // most recent first

  // Locked entries survive reading.
  ASSERT_TRUE(dbi->TblRREMail.Locate(b));
  dbi->TblRREMail.Edit();
  dbi->TblRREMail.FieldByName(fld::LockInRR).SetAsBoolean(true);
  dbi->TblRREMail.Post();
  rr.RemoveIfRead(b);
  rr.RemoveIfRead(a);
  EXPECT_EQ(Listed(), (std::vector<int64_t>{b}));

  // Deleting the mail removes its entry at once, through OnRecKeyDeleted.
  gui.Pump();
  ASSERT_TRUE(dbi->TblFolEMail.Locate(b));
  dbi->TblFolEMail.Delete();
  EXPECT_TRUE(Listed().empty());
  EXPECT_FALSE(button);
}

TEST_F(RecentlyReceivedTest, ViewAnnouncesItsEntriesAndPassesMailChanges) {
  struct TLink : IMDataLink {
    std::vector<TMDNotifyRec> seen;
    void DataNotify(const TMDNotifyRec& r) override { seen.push_back(r); }
  } link;
  dbi->TblRREMail.AddLink(&link);
  const int64_t top = AddMail(kInFolderKey, "top");
  const int64_t reply = AddMail(kInFolderKey, "reply", true, top);
  gui.Pump();
  link.seen.clear();
  dbi->RecentlyReceived().Add(reply, 5);
  dbi->RecentlyReceived().Remove(reply);
  gui.Pump();
  ASSERT_EQ(link.seen.size(), 2u);
  EXPECT_EQ(link.seen[0].kind, TMDNotifyKind::mnkViewAdded);
  EXPECT_EQ(link.seen[0].folder, -1);
  EXPECT_EQ(link.seen[0].rootKey, top);
  EXPECT_EQ(link.seen[1].kind, TMDNotifyKind::mnkViewRemoved);
  // Mail notifications of any folder reach the view's lists.
  AddMail(kInFolderKey, "other");
  gui.Pump();
  EXPECT_EQ(link.seen.size(), 3u);
  dbi->TblRREMail.RemoveLink(&link);
}

TEST_F(RecentlyReceivedTest, ViewAnswersFromItsRowsAndFindsRepliesOutsideThem) {
  TMMemTree& view = dbi->TblRREMail;
  const int64_t top = AddMail(kInFolderKey, "top");
  const int64_t reply = AddMail(kInFolderKey, "reply", false, top);
  const int64_t deeper = AddMail(kInFolderKey, "deeper", true, reply);
  ASSERT_TRUE(dbi->RecentlyReceived().Add(reply, 5));
  // The entry: the row's folder key (-1), parent and root; the mail's fields.
  ASSERT_TRUE(view.Locate(reply));
  EXPECT_FALSE(view.AtReply());
  EXPECT_EQ(view.GetRecKey(), reply);
  EXPECT_EQ(view.GetFolderKey(), -1);
  EXPECT_EQ(view.GetParentKey(), top);
  EXPECT_EQ(view.GetRootKey(), top);
  EXPECT_EQ(view.FieldByName(fld::Subject).AsString(), "reply");
  // A reply that is no entry is found among all replies of the mail table.
  ASSERT_TRUE(view.Locate(deeper));
  EXPECT_TRUE(view.AtReply());
  EXPECT_EQ(view.GetRecKey(), deeper);
  EXPECT_EQ(view.GetParentKey(), reply);
  EXPECT_EQ(view.GetRootKey(), top);
  EXPECT_EQ(view.FieldByName(fld::Subject).AsString(), "deeper");
  EXPECT_FALSE(view.FieldByName(fld::LockInRR).AsBoolean());
  EXPECT_THROW(view.Delete(), EStoreError);  // not an entry: nothing to remove
  // Editing it changes the mail, with the mail's notifications and counters.
  gui.Pump();
  view.Edit();
  view.FieldByName(fld::Unread).SetAsBoolean(false);
  view.Post();
  gui.Pump();
  ASSERT_TRUE(dbi->TblFolEMail.Locate(deeper));
  EXPECT_FALSE(dbi->TblFolEMail.FieldByName(fld::Unread).AsBoolean());
  EXPECT_EQ(StoredFolderCounters(dbi->DTMain.Db()), CountFolderUnread(dbi->DTMain.Db()));
  // A top-level mail that is no entry is not found; walking leaves the reply.
  EXPECT_FALSE(view.Locate(top));
  view.First();
  EXPECT_FALSE(view.AtReply());
  EXPECT_EQ(view.GetRecKey(), reply);
  // Moving the entry's mail to the bin goes by the mail's own folder.
  view.MoveToTrash();
  gui.Pump();
  TStoreStatement folderOf(dbi->DTMain.Db(), "SELECT Folder FROM main.Mail WHERE RecKey = ?1");
  folderOf.Bind(1, reply);
  ASSERT_TRUE(folderOf.Step());
  EXPECT_EQ(folderOf.Int(0), GetTrashCan(dbi->DTMain.Db(), kInFolderKey));
}

TEST_F(RecentlyReceivedTest, SurvivesRestartByRememberAllDaysAndLock) {
  struct TCase {
    const char* name;
    bool rememberAll, afterDays;
    std::vector<int> expectIdx;  // indexes of entries expected after reload
  };
  // Entries: 0 unlocked fresh, 1 locked fresh, 2 unlocked 31 days old,
  // 3 locked 31 days old, 4 fresh but its mail is deleted before reload.
  const TDateTime now = 46000;
  const std::vector<TCase> cases = {
      {"locked only", false, false, {1, 3}},
      {"remember all", true, false, {0, 1, 2, 3}},
      {"remember all, 30 days", true, true, {0, 1}},
      {"locked, 30 days", false, true, {1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.RememberAll = c.rememberAll;
    cfg.RemoveAfterDays = c.afterDays;
    cfg.Days = 30;
    std::vector<int64_t> keys;
    for (int i = 0; i < 5; ++i) keys.push_back(AddMail(kInFolderKey, "m" + std::to_string(i)));
    const std::vector<TDateTime> added = {now - 1, now - 2, now - 31, now - 31.5, now - 3};
    TRecentlyReceived& rr = dbi->RecentlyReceived();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(rr.Add(keys[static_cast<size_t>(i)], added[static_cast<size_t>(i)]));
    for (int i : {1, 3}) {
      ASSERT_TRUE(dbi->TblRREMail.Locate(keys[static_cast<size_t>(i)]));
      dbi->TblRREMail.Edit();
      dbi->TblRREMail.FieldByName(fld::LockInRR).SetAsBoolean(true);
      dbi->TblRREMail.Post();
    }
    // Lock 4 too, so only its missing mail can drop it.
    ASSERT_TRUE(dbi->TblRREMail.Locate(keys[4]));
    dbi->TblRREMail.Edit();
    dbi->TblRREMail.FieldByName(fld::LockInRR).SetAsBoolean(true);
    dbi->TblRREMail.Post();
    rr.Save(dbi->DTMain.Db());
    // The mail of entry 4 goes away behind the list's back.
    {
      TStoreStatement del(dbi->DTMain.Db(), "DELETE FROM main.Mail WHERE RecKey = ?1");
      del.Bind(1, keys[4]).Step();
    }
    Reopen();
    dbi->RecentlyReceived().Load(dbi->DTMain.Db(), now);
    std::vector<int64_t> expect;
    for (int i : c.expectIdx) expect.push_back(keys[static_cast<size_t>(i)]);
    EXPECT_EQ(Listed(), expect);
    // Every loaded entry shows its own mail.
    for (int64_t k : Listed()) {
      ASSERT_TRUE(dbi->TblRREMail.Locate(k));
      EXPECT_EQ(dbi->TblRREMail.GetRecKey(), k);
    }
    for (int64_t k : Listed()) dbi->RecentlyReceived().Remove(k);
  }
}

TEST_F(RecentlyReceivedTest, ListBlobFormat) {
  const std::vector<TRREntry> entries = {{true, 11, 45000.5}, {false, 70000, 1.25}};
  const std::string blob = EncodeRRList(entries);
  ASSERT_EQ(blob.size(), 4u + 13 * 2);
  EXPECT_EQ(blob.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(blob[4], 1);
  EXPECT_EQ(static_cast<uint8_t>(blob[5]), 11);
  EXPECT_EQ(DecodeRRList(blob), entries);
  // A trailing partial record is ignored; another format loads nothing.
  EXPECT_EQ(DecodeRRList(blob + "xyz"), entries);
  std::string other = blob;
  other[0] = 1;
  EXPECT_FALSE(DecodeRRList(other).has_value());
  EXPECT_FALSE(DecodeRRList("").has_value());
}

TEST_F(RecentlyReceivedTest, SortsInMemoryByColumnAndKeepsTheOrderAcrossRestart) {
  const int64_t b = AddMail(kInFolderKey, "bravo");
  const int64_t a = AddMail(kInFolderKey, "alpha");
  const int64_t c = AddMail(kInFolderKey, "charlie");
  TRecentlyReceived& rr = dbi->RecentlyReceived();
  rr.Add(b, 3);
  rr.Add(a, 2);
  rr.Add(c, 1);
  dbi->TblRREMail.SetSortOrder(1, false);  // by subject
  std::vector<int64_t> walk;
  for (dbi->TblRREMail.FirstTop(); !dbi->TblRREMail.IsEof(); dbi->TblRREMail.NextTop())
    walk.push_back(dbi->TblRREMail.GetRecKey());
  EXPECT_EQ(walk, (std::vector<int64_t>{a, b, c}));
  cfg.RememberAll = true;
  cfg.RemoveAfterDays = false;
  rr.Save(dbi->DTMain.Db());
  Reopen();
  dbi->DTMain.OnActionStart = [](TMDataThread&, const std::string&, int64_t) { FAIL() << "no progress at load"; };
  dbi->RecentlyReceived().Load(dbi->DTMain.Db(), 10);
  EXPECT_EQ(dbi->TblRREMail.GetSortOrder().column, 1);
  walk.clear();
  for (dbi->TblRREMail.FirstTop(); !dbi->TblRREMail.IsEof(); dbi->TblRREMail.NextTop())
    walk.push_back(dbi->TblRREMail.GetRecKey());
  EXPECT_EQ(walk, (std::vector<int64_t>{a, b, c}));
  EXPECT_TRUE(dbi->DTMain.OnActionStart != nullptr);
}

}  // namespace
}  // namespace velmor::test
