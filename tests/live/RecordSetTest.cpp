// Walking, locating, moving and deleting through record sets; atomicity of
// multi-row changes; the parent check; merging edits with other connections.
#include "LiveFixture.h"

#include <algorithm>
#include <random>

namespace velmor::test {
namespace {

using K = TMDNotifyKind;

// ---- the folder tree and the view alike

template <class TUnderTest>
class RecordSetKindsTest : public SetKindFixture<TUnderTest> {
protected:
  std::vector<int64_t> TopWalk() {
    std::vector<int64_t> keys;
    for (this->set->FirstTop(); !this->set->IsEof(); this->set->NextTop()) keys.push_back(this->set->GetRecKey());
    return keys;
  }
};
TYPED_TEST_SUITE(RecordSetKindsTest, SetKinds, SetKindNames);

TYPED_TEST(RecordSetKindsTest, WalksTopLevelBothWaysWithPositions) {
  TMFolderTree& set = *this->set;
  const int64_t t1 = this->AddListed("t1", false, 1);
  const int64_t t2 = this->AddListed("t2", false, 2);
  const int64_t t3 = this->AddListed("t3", false, 3);
  // Natural order: newest first.
  EXPECT_EQ(this->TopWalk(), (std::vector<int64_t>{t3, t2, t1}));
  EXPECT_EQ(set.TopCount(), 3);
  set.SetTopRecNo(1);
  EXPECT_EQ(set.GetRecKey(), t2);
  EXPECT_EQ(set.GetTopRecNo(), 1);
  ASSERT_TRUE(set.Locate(t1));
  EXPECT_EQ(set.FieldByName(fld::Subject).AsString(), "t1");
  EXPECT_FALSE(set.Locate(4242));
  // Descending: FirstTop is the record the ascending walk reaches last.
  set.UseSortedOrder(false, true);
  EXPECT_EQ(this->TopWalk(), (std::vector<int64_t>{t1, t2, t3}));
  set.SetTopRecNo(0);
  EXPECT_EQ(set.GetRecKey(), t1);
  EXPECT_EQ(set.GetTopRecNo(), 0);
  set.NextTop();
  EXPECT_EQ(set.GetTopRecNo(), 1);
  set.PriorTop();
  set.PriorTop();
  EXPECT_TRUE(set.IsBof());
  // Sorted by subject, each way.
  set.SetSortOrder(1, false);
  EXPECT_EQ(this->TopWalk(), (std::vector<int64_t>{t1, t2, t3}));
  set.SetSortOrder(1, true);
  EXPECT_EQ(this->TopWalk(), (std::vector<int64_t>{t3, t2, t1}));
}

TYPED_TEST(RecordSetKindsTest, ExpandAllMarksTheWholeThreadTopLast) {
  TMFolderTree& set = *this->set;
  const int64_t top = this->AddListed("top", false, 1);
  const int64_t r1 = this->AddMail(*this->tree, "r1", true, top, 2);
  const int64_t r2 = this->AddMail(*this->tree, "r2", true, r1, 3);
  this->Drain();
  ASSERT_TRUE(set.Locate(r2));
  set.Expand(true);
  std::vector<TMDNotifyRec> got = this->Drain();
  ASSERT_EQ(Kinds(got), (TKinds{K::mnkChanged, K::mnkChanged, K::mnkChanged}));
  EXPECT_EQ(got.back().recKey, top);
  EXPECT_TRUE(got.back().lastOfBatch);
  EXPECT_FALSE(got.front().lastOfBatch);
  for (int64_t k : {top, r1, r2}) {
    ASSERT_TRUE(set.Locate(k));
    EXPECT_TRUE(set.FieldByName(fld::ShouldExpand).AsBoolean());
  }
  set.Collapse(false);  // only the current record
  EXPECT_EQ(Kinds(this->Drain()), (TKinds{K::mnkChanged}));
  ASSERT_TRUE(set.Locate(r2));
  EXPECT_FALSE(set.FieldByName(fld::ShouldExpand).AsBoolean());
  ASSERT_TRUE(set.Locate(r1));
  EXPECT_TRUE(set.FieldByName(fld::ShouldExpand).AsBoolean());
}

// ---- the folder tree

class RecordSetTest : public LiveFixture {
protected:
  // Tops t1..t3 (created 1, 2, 3), t2 with replies r1 (under t2) and r2 (under r1).
  void AddThreads() {
    t1 = AddMail(*tree, "t1", false, 0, 1);
    t2 = AddMail(*tree, "t2", false, 0, 2);
    t3 = AddMail(*tree, "t3", false, 0, 3);
    r1 = AddMail(*tree, "r1", true, t2, 4);
    r2 = AddMail(*tree, "r2", true, r1, 5);
    Drain();
  }
  std::vector<int64_t> TopWalk() {
    std::vector<int64_t> keys;
    for (tree->FirstTop(); !tree->IsEof(); tree->NextTop()) keys.push_back(tree->GetRecKey());
    return keys;
  }
  int64_t t1 = 0, t2 = 0, t3 = 0, r1 = 0, r2 = 0;
};

TEST_F(RecordSetTest, ChildrenAndLocateAcrossLevels) {
  AddThreads();
  tree->ApplyChildRange(t2);
  ASSERT_FALSE(tree->IsEof());
  EXPECT_EQ(tree->GetRecKey(), r1);
  tree->Next();
  EXPECT_TRUE(tree->IsEof());
  ASSERT_TRUE(tree->Locate(r2));
  EXPECT_FALSE(tree->AtTop());
  EXPECT_EQ(tree->GetRootKey(), t2);
  EXPECT_EQ(tree->GetParentKey(), r1);
  tree->ReturnToTop();
  EXPECT_EQ(tree->GetRecKey(), t2);
  EXPECT_FALSE(tree->Locate(999));
  tree->NextTop();
  EXPECT_EQ(tree->GetRecKey(), t1);
}

// Inside one change the roots found are remembered (a chain of replies is
// walked once), yet a parent changed by the set, by a plain table edit on the
// same connection, or undone by a rolled-back savepoint gives the true root
// at once.
TEST_F(RecordSetTest, RootsFollowParentChangesInsideOneChange) {
  AddThreads();
  auto rootOfR2 = [&] {
    EXPECT_TRUE(tree->Locate(r2));
    return tree->GetRootKey();
  };
  auto setParentOfR1 = [&](int64_t parent) {
    TMTable mail(main->Db(), TStoreFile::Mail, rtMail, rtMail);
    DeclareMailFields(mail);
    mail.OpenUnpositioned();
    ASSERT_TRUE(mail.Locate(r1));
    mail.Edit();
    mail.FieldByName(fld::ParentKey).SetAsInteger(parent);
    mail.Post();
  };
  TMDataThread::TMChange change(*main);
  EXPECT_EQ(rootOfR2(), t2);
  ASSERT_TRUE(tree->Locate(r1));
  tree->SetParent(t1);
  EXPECT_EQ(rootOfR2(), t1);
  setParentOfR1(t3);
  EXPECT_EQ(rootOfR2(), t3);
  {
    TStoreTransaction undone(main->Db());
    setParentOfR1(t2);
    EXPECT_EQ(rootOfR2(), t2);
  }
  EXPECT_EQ(rootOfR2(), t3);
  change.Commit();
  EXPECT_EQ(rootOfR2(), t3);
}

TEST_F(RecordSetTest, ArbitraryRangesOnFlatSetsAndTrees) {
  AddThreads();
  auto other = MakeMailTree(*main, "other", folderB);
  const int64_t b1 = AddMail(*other, "b1", false, 0, 2.5);
  // A flat set over every mail, walked in the primary index order
  // (Folder, ParentKey, CreateDateTime, RecKey; descending).
  TMDataSet flat("flat");
  flat.SetDataThread(main.get());
  flat.SetTableType(TMTableType::mttEMail);
  flat.SetRecType(rtMail);
  flat.SetFieldDeclaration(DeclareMailFields);
  flat.SetActive(true);
  auto walk = [&] {
    std::vector<int64_t> keys;
    for (; !flat.IsEof(); flat.Next()) keys.push_back(flat.GetRecKey());
    return keys;
  };
  using V = std::vector<TValue>;
  struct TCase {
    const char* what;
    V start, end;
    std::vector<int64_t> keys;
  };
  const std::vector<TCase> cases = {
      {"one folder", V{TValue::Int(folderA)}, V{TValue::Int(folderA)}, {r2, r1, t3, t2, t1}},
      {"its top level", V{TValue::Int(folderA), TValue::Int(0)}, V{TValue::Int(folderA), TValue::Int(0)},
       {t3, t2, t1}},
      {"a date window", V{TValue::Int(folderA), TValue::Int(0), TValue::Real(1.5)},
       V{TValue::Int(folderA), TValue::Int(0), TValue::Real(3)}, {t3, t2}},
      {"open start, across folders", V{}, V{TValue::Int(folderB)}, {b1, r2, r1, t3, t2, t1}},
      {"empty", V{TValue::Int(folderB), TValue::Int(1)}, V{TValue::Int(folderB), TValue::Int(5)}, {}},
  };
  for (const TCase& c : cases) {
    flat.SetRange(c.start, c.end);  // positions on the first record
    EXPECT_EQ(walk(), c.keys) << c.what;
  }
  EXPECT_THROW(flat.SetRange(V(5, TValue::Int(0)), V{}), EStoreError);
  flat.ApplyRecTypeRange();
  flat.First();
  EXPECT_EQ(walk().size(), 6u);

  // A folder tree's range replaces its top level until ApplyTopRange (the
  // index holds replies too: (A, t2, ..) lies between (A, 0, 2) and (B)).
  tree->SetRange(V{TValue::Int(folderA), TValue::Int(0), TValue::Real(2)}, V{TValue::Int(folderB)});
  EXPECT_EQ(TopWalk(), (std::vector<int64_t>{b1, r2, r1, t3, t2}));
  tree->ApplyTopRange();
  EXPECT_EQ(TopWalk(), (std::vector<int64_t>{t3, t2, t1}));
}

TEST_F(RecordSetTest, RecordFilterPassesOverRejectedRecordsBothWays) {
  AddThreads();
  const int64_t t4 = AddMail(*tree, "t4", false, 0, 6);
  // Only unread mails and t1 pass.
  tree->SetOnFilterRecord([&](TMDataSet& s, bool& accept) {
    accept = s.FieldByName(fld::Unread).AsBoolean() || s.GetRecKey() == t1;
  });
  EXPECT_EQ(TopWalk(), (std::vector<int64_t>{t1}));
  tree->ApplyChildRange(-1);  // every reply of the folder (both unread), by parent
  EXPECT_EQ(tree->GetRecKey(), r2);
  tree->Next();
  EXPECT_EQ(tree->GetRecKey(), r1);
  tree->SetOnFilterRecord([](TMDataSet& s, bool& accept) { accept = s.FieldByName(fld::Subject).AsString() != "t3"; });
  std::vector<int64_t> back;
  for (tree->FirstTop(), tree->ReturnToTop(); !tree->IsEof(); tree->NextTop()) back.push_back(tree->GetRecKey());
  EXPECT_EQ(back, (std::vector<int64_t>{t4, t2, t1}));
  tree->LocateTop(t2);
  tree->PriorTop();  // passes over t3
  EXPECT_EQ(tree->GetRecKey(), t4);
  EXPECT_FALSE(tree->Locate(t3));
  EXPECT_EQ(tree->TopCount(), 4);  // counts are the range's
  tree->SetOnFilterRecord(nullptr);
  EXPECT_TRUE(tree->Locate(t3));
}

TEST_F(RecordSetTest, FieldsAddedToASetAreStoredLikeDeclaredOnes) {
  TMFieldDef bit;
  bit.fieldClass = TMFieldClass::Bit;
  bit.name = "Flag9";
  bit.shiftOrBit = 9;
  bit.baseField = fld::Flags;
  TMFieldDef score;
  score.fieldClass = TMFieldClass::Integer;
  score.name = "Score";
  score.tag = 60;
  tree->AddFieldDef(bit);  // active: declared at once
  auto other = MakeMailTree(*main, "other", folderA);
  tree->AddFieldDef(score);
  other->SetActive(false);
  other->AddFieldDef(bit);  // inactive: declared on activation
  other->AddFieldDef(score);
  other->SetActive(true);
  tree->Insert();
  tree->FieldByName("Flag9").SetAsBoolean(true);
  tree->FieldByName("Score").SetAsInteger(70000);
  tree->FieldByName(fld::Unread).SetAsBoolean(true);
  tree->Post();
  const int64_t key = tree->GetRecKey();
  ASSERT_TRUE(other->Locate(key));
  EXPECT_TRUE(other->FieldByName("Flag9").AsBoolean());
  EXPECT_TRUE(other->FieldByName(fld::Unread).AsBoolean());
  EXPECT_EQ(other->FieldByName("Score").AsInteger(), 70000);
  EXPECT_EQ(other->FieldByName(fld::Flags).AsInteger(), (1 << 9) | (1 << 7));
}

TEST_F(RecordSetTest, MoveKeepsThreadShapeAndTopBecomesTopLevel) {
  AddThreads();
  ASSERT_TRUE(tree->Locate(r1));
  tree->MoveToFolder(folderB);  // r1 with r2 below it
  auto inB = MakeMailTree(*main, "B", folderB);
  ASSERT_TRUE(inB->Locate(r1));
  EXPECT_TRUE(inB->AtTop());
  EXPECT_EQ(inB->GetParentKey(), 0);
  ASSERT_TRUE(inB->Locate(r2));
  EXPECT_EQ(inB->GetParentKey(), r1);
  EXPECT_EQ(tree->TotalCount(), 3);
  ExpectCountersExact();
}

TEST_F(RecordSetTest, SetParentRefusesCyclesAndForeignParents) {
  AddThreads();
  const int64_t inB = AddMail(*MakeMailTree(*main, "B", folderB), "in B");
  Drain();
  struct TCase {
    int64_t record, parent;
  };
  for (TCase c : {TCase{t2, t2}, TCase{t2, r1}, TCase{t2, r2}, TCase{r1, r2}, TCase{t1, inB}, TCase{t1, 4242}}) {
    SCOPED_TRACE(std::to_string(c.record) + " under " + std::to_string(c.parent));
    ASSERT_TRUE(tree->Locate(c.record));
    const int64_t before = tree->GetParentKey();
    EXPECT_THROW(tree->SetParent(c.parent), EVelmor);
    ASSERT_TRUE(tree->Locate(c.record));
    EXPECT_EQ(tree->GetParentKey(), before);
  }
  // A direct edit of ParentKey is checked the same way.
  ASSERT_TRUE(tree->Locate(t2));
  tree->Edit();
  tree->SetParentKey(r2);
  EXPECT_THROW(tree->Post(), EVelmor);
  tree->Cancel();
  EXPECT_TRUE(Drain().empty());
  // A legal move under another thread: mnkMoved with the new and the old root.
  ASSERT_TRUE(tree->Locate(r1));
  tree->SetParent(t1);
  std::vector<TMDNotifyRec> got = Drain();
  ASSERT_EQ(Kinds(got), (TKinds{K::mnkMoved}));
  EXPECT_EQ(got[0].rootKey, t1);
  EXPECT_EQ(got[0].delta, t2);
  EXPECT_TRUE(got[0].lastOfBatch);
  ASSERT_TRUE(tree->Locate(r2));
  EXPECT_EQ(tree->GetRootKey(), t1);
}

// A failure part-way through a subtree delete or move leaves everything as
// it was and sends nothing.
TEST_F(RecordSetTest, FailedSubtreeChangesLeaveNoTrace) {
  AddThreads();
  main->Db().Exec(
      "CREATE TEMP TRIGGER no_delete BEFORE DELETE ON main.Mail WHEN old.bSubject2 = 't2' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TEMP TRIGGER no_move BEFORE UPDATE ON main.Mail WHEN old.bSubject2 = 't2' AND new.Folder <> old.Folder "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  int deleted = 0;
  tree->OnRecKeyDeleted = [&](int64_t) { ++deleted; };
  ASSERT_TRUE(tree->Locate(t2));
  EXPECT_THROW(tree->Delete(), EStoreError);
  ASSERT_TRUE(tree->Locate(t2));
  EXPECT_THROW(tree->MoveToFolder(folderB), EStoreError);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(tree->TotalCount(), 5);
  ASSERT_TRUE(tree->Locate(r2));
  EXPECT_EQ(tree->GetFolderKey(), folderA);
  EXPECT_EQ(tree->GetParentKey(), r1);
  ExpectCountersExact();
}

// Another connection writes a packed field and flips a flag between this
// set's Edit and Post: both survive, and the unread delta is counted once.
TEST_F(RecordSetTest, PostMergesWithChangesOfAnotherConnection) {
  const int64_t m = AddMail(*tree, "mail", true);
  Drain();
  auto other = MakeThread("DTAnalyzer");
  other->SetActive(true);
  auto otherSet = MakeMailTree(*other, "TblAnalyzerSave", folderA);

  ASSERT_TRUE(tree->Locate(m));
  tree->Edit();
  tree->FieldByName(fld::Subject).SetAsString(std::string(100, 's'));  // spills into AddInfo
  tree->FieldByName(fld::Unread).SetAsBoolean(false);

  ASSERT_TRUE(otherSet->Locate(m));
  otherSet->Edit();
  otherSet->FieldByName(fld::CC).SetAsString("cc@example.org, more@example.org");
  otherSet->FieldByName(fld::Unread).SetAsBoolean(false);  // read here as well
  otherSet->FieldByName(fld::Draft).SetAsBoolean(true);
  otherSet->Post();

  tree->Post();
  ASSERT_TRUE(tree->Locate(m));
  EXPECT_EQ(tree->FieldByName(fld::Subject).AsString(), std::string(100, 's'));
  EXPECT_EQ(tree->FieldByName(fld::CC).AsString(), "cc@example.org, more@example.org");
  EXPECT_TRUE(tree->FieldByName(fld::Draft).AsBoolean());
  EXPECT_FALSE(tree->FieldByName(fld::Unread).AsBoolean());
  int unreadDeltas = 0;
  for (const TMDNotifyRec& r : Drain())
    if (r.kind == K::mnkUnread) unreadDeltas += r.delta;
  EXPECT_EQ(unreadDeltas, -1);
  ExpectCountersExact();
}

// A fixed-seed series of inserts, edits, moves, parent changes and deletes:
// the counters moved by the notifications equal a recount.
TEST_F(RecordSetTest, CountersMatchRecountAfterRandomChanges) {
  const int64_t folderC = CreateMailFolder(main->Db(), "C", folderB);
  const std::vector<int64_t> folders = {folderA, folderB, folderC, binA, kInFolderKey};
  std::mt19937 rng(20261213);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto all = MakeMailTree(*main, "all", folderA);
  std::vector<int64_t> keys;
  for (int step = 0; step < 300; ++step) {
    all->SetFolder(folders[pick(folders.size())]);
    const int op = static_cast<int>(rng() % 7);
    try {
      if (op <= 1 || keys.empty()) {
        int64_t parent = 0;
        if (!keys.empty() && rng() % 2) {
          const int64_t p = keys[pick(keys.size())];
          if (all->Locate(p)) parent = p;
        }
        all->Insert();
        all->FieldByName(fld::Unread).SetAsBoolean(rng() % 2);
        if (parent) all->SetParentKey(parent);
        all->Post();
        keys.push_back(all->GetRecKey());
        continue;
      }
      const int64_t k = keys[pick(keys.size())];
      TMDataTree finder("finder");  // locates anywhere
      finder.SetDataThread(main.get());
      finder.SetRecType(rtMail);
      finder.SetHasUnreadStatus(true);
      finder.SetFieldDeclaration(DeclareMailFields);
      finder.SetActive(true);
      if (!finder.Locate(k)) continue;
      switch (op) {
        case 2:
          finder.Edit();
          finder.FieldByName(fld::Unread).SetAsBoolean(!finder.FieldByName(fld::Unread).AsBoolean());
          if (rng() % 2) finder.SetFolderKey(folders[pick(folders.size())]);
          finder.Post();
          break;
        case 3: finder.MoveToFolder(folders[pick(folders.size())]); break;
        case 4: finder.SetParent(keys[pick(keys.size())]); break;
        case 5: finder.Delete(); break;
        case 6:
          finder.Edit();
          finder.SetParentKey(0);
          finder.FieldByName(fld::Unread).SetAsBoolean(rng() % 2);
          finder.Post();
          break;
      }
    } catch (const EVelmor&) {
      // Refused parents and folders are part of the series.
    }
    if (step % 25 == 0) ExpectCountersExact();
  }
  ExpectCountersExact();
}

TEST_F(RecordSetTest, SortingComputesKeysOnceAndKeepsRepliesUnderTops) {
  AddThreads();
  int starts = 0;
  main->OnActionStart = [&](TMDataThread&, const std::string& title, int64_t total) {
    ++starts;
    EXPECT_EQ(title, "Sorting data");
    EXPECT_EQ(total, 3);
  };
  tree->SetSortOrder(1, false);  // by subject
  EXPECT_EQ(TopWalk(), (std::vector<int64_t>{t1, t2, t3}));
  tree->SetSortOrder(1, true);
  EXPECT_EQ(TopWalk(), (std::vector<int64_t>{t3, t2, t1}));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(tree->GetSortOrder().column, 1);
  EXPECT_TRUE(tree->GetSortOrder().descending);
  // New top-level mail gets its key at once.
  const int64_t t0 = AddMail(*tree, "t0");
  EXPECT_EQ(TopWalk().back(), t0);
  tree->ApplyChildRange(t2);
  EXPECT_EQ(tree->GetRecKey(), r1);
  tree->SetSortOrder(0, false);
  EXPECT_EQ(TopWalk(), (std::vector<int64_t>{t3, t2, t1, t0}));  // t0 is the oldest
  EXPECT_EQ(starts, 1);
}

TEST_F(RecordSetTest, FailedSortResetsTheFolderSettings) {
  AddThreads();
  main->OnActionProgress = [](TMDataThread&, int64_t, bool& canceled) { canceled = true; };
  EXPECT_THROW(tree->SetSortOrder(1, false), EVelmor);
  EXPECT_EQ(tree->GetSortOrder().column, 0);
  EXPECT_EQ(main->StoredSortOrder(folderA), 0);
  EXPECT_EQ(TopWalk(), (std::vector<int64_t>{t3, t2, t1}));
}

TEST(DataThreadTest, FilterDateFormatWidensTheYear) {
  struct TCase {
    const char* in;
    const char* out;
  };
  for (TCase c : {TCase{"dd.MM.yy", "dd.MM.yyyy"}, TCase{"M/d/y", "M/d/yyyy"}, TCase{"YYY-MM-DD", "yyyy-MM-DD"},
                  TCase{"yyyy-MM-dd", "yyyy-MM-dd"}, TCase{"dd/MM", "dd/MM"}})
    EXPECT_EQ(TMDataThread::WidenYearFormat(c.in), c.out) << c.in;
}

TEST_F(RecordSetTest, DirectoryCannotChangeWhileActive) {
  try {
    main->SetDirectory("/elsewhere");
    FAIL();
  } catch (const EVelmor& e) {
    EXPECT_STREQ(e.what(), "DataThread is active");
  }
}

// A walk that reads only some columns with its rows (as a list reads what it
// shows) still gives every field of every row, reads the rest when asked,
// keeps the order across small pages, and edits never write the columns it
// left out as empty.
TEST_F(RecordSetTest, WalksWithFewColumnsAndSmallPagesGiveEveryField) {
  std::vector<int64_t> keys;
  for (int i = 0; i < 7; ++i) {
    tree->Insert();
    tree->FieldByName(fld::Subject).SetAsString(std::string(70 + i, static_cast<char>('a' + i)));  // spills into AddInfo
    tree->FieldByName(fld::CC).SetAsString("cc" + std::to_string(i) + "@example.org");
    tree->FieldByName(fld::CreateDateTime).SetAsFloat(10 - i);
    tree->Post();
    keys.push_back(tree->GetRecKey());  // the folder lists the newest first
  }
  Drain();
  tree->SetRowColumns({fld::Flags, fld::ShortSubject, fld::ShortSender});
  tree->SetPageRows(2);
  EXPECT_THROW(tree->SetPageRows(0), EStoreError);
  auto walk = [&] {
    std::vector<int64_t> seen;
    for (tree->FirstTop(); !tree->IsEof(); tree->NextTop()) {
      const int i = static_cast<int>(std::find(keys.begin(), keys.end(), tree->GetRecKey()) - keys.begin());
      EXPECT_EQ(tree->FieldByName(fld::Subject).AsString(), std::string(70 + i, static_cast<char>('a' + i)));
      EXPECT_EQ(tree->FieldByName(fld::CC).AsString(), "cc" + std::to_string(i) + "@example.org");
      seen.push_back(tree->GetRecKey());
    }
    return seen;
  };
  EXPECT_EQ(walk(), keys);

  // An edit of a row read without its AddInfo keeps the long subject and CC.
  tree->FirstTop();
  tree->NextTop();
  const int64_t edited = tree->GetRecKey();
  tree->Edit();
  tree->FieldByName(fld::Unread).SetAsBoolean(true);
  tree->Post();
  ASSERT_TRUE(tree->Locate(edited));
  EXPECT_TRUE(tree->FieldByName(fld::Unread).AsBoolean());
  EXPECT_EQ(tree->FieldByName(fld::Subject).AsString(), std::string(71, 'b'));
  EXPECT_EQ(tree->FieldByName(fld::CC).AsString(), "cc1@example.org");

  // Sorted by subject (the order column AddSorter is read even when not asked
  // for), each way, over pages of two.
  tree->SetSortOrder(1, false);
  EXPECT_EQ(walk(), keys);
  tree->SetSortOrder(1, true);
  EXPECT_EQ(walk(), std::vector<int64_t>(keys.rbegin(), keys.rend()));
  ExpectCountersExact();
}

}  // namespace
}  // namespace velmor::test
