// The folder commands of the core on a real store: the SortOrder arithmetic
// (a table of neighbours, and long series of inserts that must never tie or
// leave the bounds), inserting, moving and deleting folders, emptying bins
// (also on close), the folder bar's records, and dropped message files, which
// only mail folders and bins take.
#include "UiStoreFixture.h"

#include "message/DroppedFiles.h"
#include "message/FolderCommands.h"
#include "platform/EVelmor.h"
#include "store/FolderCounters.h"
#include "store/FolderMail.h"
#include "store/MTable.h"
#include "store/RecordFields.h"

#include <fstream>

namespace velmor::test {
namespace {

// Every value strictly inside (0, top) and strictly decreasing.
::testing::AssertionResult WellOrdered(const std::vector<int64_t>& v, int64_t top) {
  // Each value is first checked against the bounds, then against its predecessor, so an empty list
  // passes. For example {100, 75, 50} with any larger top passes, and {10, 10} fails at index 1.
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] <= 0 || v[i] >= top) return ::testing::AssertionFailure() << "value " << v[i] << " at " << i << " out of bounds";
    // Using >= makes equal neighbours fail too, so a tie counts the same as a reversed pair.
    if (i > 0 && v[i] >= v[i - 1]) return ::testing::AssertionFailure() << "tie or disorder at " << i;
  }
  return ::testing::AssertionSuccess();
}

// Siblings are listed from the highest SortOrder to the lowest, and the result is the whole new
// list, because an insert may renumber every sibling as well as place the new one.
TEST(FolderSortOrder, PlacesBetweenNeighboursOrSpreadsTheList) {
  constexpr int64_t top = kFolderSortTop;
  // position is the index in siblings where the new folder goes, so 0 means before the first one.
  struct Case {
    const char* name;
    std::vector<int64_t> siblings;
    size_t position;
    std::vector<int64_t> expected;  // empty: only checked to be spread well
  };
  // Worked cases: between 100 and 50 the midpoint is 75. At the end of {100} the new value is 50,
  // halfway down to 0. Position 7 in {40} acts like the end and gives 20. The "near the top" case
  // takes the midpoint between the sibling and the top bound.
  const std::vector<Case> cases = {
      {"first of none", {}, 0, {top / 2}},
      {"between with room", {100, 50}, 1, {100, 75, 50}},
      {"at the end", {100}, 1, {100, 50}},
      // Halfway to the top bound: lo + hi would overflow 32 bits.
      {"front near the top", {2147483000}, 0, {2147483323, 2147483000}},
      {"neighbours one apart", {10, 9}, 1, {}},
      {"front with a sibling at the top", {top}, 0, {}},
      {"end with a sibling at 1", {5, 1}, 2, {}},
      {"ties from folders made without a place", {0, 0, 0}, 3, {}},
      {"stored above the top", {3000000000LL, 20}, 1, {}},
      {"position past the end", {40}, 7, {40, 20}},
  };
  // Each case is compared exactly when it has an expected list. Otherwise only the order and
  // bounds are checked, because when there is no room between neighbours the spread values are
  // left to the code under test.
  for (const Case& c : cases) {
    const std::vector<int64_t> got = SortOrdersWithInsert(c.siblings, c.position, top);
    // ASSERT ends the whole test at the first size mismatch, so no later case is compared against
    // a list of the wrong length.
    ASSERT_EQ(got.size(), c.siblings.size() + 1) << c.name;
    if (!c.expected.empty()) EXPECT_EQ(got, c.expected) << c.name;
    else EXPECT_TRUE(WellOrdered(got, top)) << c.name;
  }
  // The folder bar's bound.
  EXPECT_TRUE(WellOrdered(SortOrdersWithInsert({kFolderBarSortTop - 1}, 0, kFolderBarSortTop), kFolderBarSortTop));
  // Three spread values must be strictly decreasing and lie strictly inside the bar's bound.
  EXPECT_TRUE(WellOrdered(SpreadSortOrders(3, kFolderBarSortTop), kFolderBarSortTop));
}

// Inserting again and again at one place keeps halving a single gap, so these series soon run out
// of room and force the spreading path many times in each of the three series.
TEST(FolderSortOrder, LongSeriesOfInsertsNeverTieOrLeaveTheBounds) {
  for (int where = 0; where < 3; ++where) {  // front, end, middle
    std::vector<int64_t> list;
    for (int n = 0; n < 300; ++n) {
      // where 0 means the front, 1 the end and 2 the middle. The middle is integer division, so on
      // an empty list every series inserts at 0.
      const size_t pos = where == 0 ? 0 : where == 1 ? list.size() : list.size() / 2;
      // The returned list replaces the old one entirely, since earlier values may have been
      // renumbered.
      list = SortOrdersWithInsert(list, pos, kFolderSortTop);
      ASSERT_TRUE(WellOrdered(list, kFolderSortTop)) << "series " << where << " insert " << n;
    }
  }
}

// These helpers read and write the Support table directly, so tests can set exact SortOrder values
// and check what the commands stored.
class FolderCommandsTest : public UiStoreFixture {
protected:
  static std::vector<int64_t> Sub(int64_t parent) { return MailSubFolders(Db(), parent); }
  static int64_t SortOrderOf(int64_t folder) {
    // -1 stands for "no such row". A vanished folder then fails ordering checks instead of reading
    // a stale value.
    TStoreStatement st(Db(), "SELECT SortOrder FROM main.Support WHERE RecKey = ?1");
    return st.Bind(1, folder).Step() ? st.Int(0) : -1;
  }
  static void SetSortOrder(int64_t folder, int64_t value) {
    // A failed ASSERT inside this void helper returns only from the helper. The test keeps running
    // without the edit.
    TMTable t(Db(), TStoreFile::Support, rtMailFolder, rtMailFolder);
    t.OpenUnpositioned();
    ASSERT_TRUE(t.Locate(folder));
    t.Edit();
    t.SetValue(t.ColumnIndex(fld::SortOrder), TValue::Int(value));
    t.Post();
  }
  static void SetEmptyTrash(int64_t bin) {
    TMTable t(Db(), TStoreFile::Support, rtBinFolder, rtBinFolder);
    // The OtherFolders field set must be declared before opening, or FieldByName cannot find
    // EmptyTrash.
    DeclareFolderFields(t, TFolderFieldSet::OtherFolders);
    t.OpenUnpositioned();
    ASSERT_TRUE(t.Locate(bin));
    t.Edit();
    t.FieldByName(fld::EmptyTrash).SetAsBoolean(true);
    t.Post();
  }
  static bool Exists(int64_t key) {
    TStoreStatement st(Db(), "SELECT 1 FROM main.Support WHERE RecKey = ?1");
    return st.Bind(1, key).Step();
  }
  static size_t MailIn(int64_t folder) { return MailKeysOfFolder(Db(), folder).size(); }
};

TEST_F(FolderCommandsTest, InsertsNewFoldersFirstWithTheParentsSettings) {
  const int64_t parent = NewFolder("Parent");
  {
    TMTable t(Db(), TStoreFile::Support, rtMailFolder, rtMailFolder);
    // The DataThread field set declares the settings that the parent should pass on to new
    // subfolders.
    DeclareFolderFields(t, TFolderFieldSet::DataThread);
    t.OpenUnpositioned();
    ASSERT_TRUE(t.Locate(parent));
    t.Edit();
    t.FieldByName(fld::DontAddToRR).SetAsBoolean(true);
    t.FieldByName(fld::MoveToFolder).SetAsInteger(parent);
    t.FieldByName(fld::DefAccount).SetAsString("ann@example.org");
    t.Post();
  }
  // Two inserts into the same parent. The later one is expected first and with the higher
  // SortOrder, so new folders go to the front.
  const int64_t first = InsertMailFolder(Db(), parent);
  const int64_t second = InsertMailFolder(Db(), parent);
  EXPECT_EQ(Sub(parent), (std::vector<int64_t>{second, first}));
  EXPECT_GT(SortOrderOf(second), SortOrderOf(first));
  TMTable t(Db(), TStoreFile::Support, rtMailFolder, rtMailFolder);
  DeclareFolderFields(t, TFolderFieldSet::DataThread);
  t.OpenUnpositioned();
  ASSERT_TRUE(t.Locate(second));
  // The copied settings are read back from the new folder's own record, while its name is the
  // default one.
  EXPECT_EQ(t.FieldByName(fld::FolderName).AsString(), kNewFolderName);
  EXPECT_TRUE(t.FieldByName(fld::DontAddToRR).AsBoolean());
  EXPECT_EQ(t.FieldByName(fld::MoveToFolder).AsInteger(), parent);
  EXPECT_EQ(t.FieldByName(fld::DefAccount).AsString(), "ann@example.org");

  // Locating again after the rename reads the stored record, not a cached field.
  RenameFolder(Db(), second, "Renamed");
  ASSERT_TRUE(t.Locate(second));
  EXPECT_EQ(t.FieldByName(fld::FolderName).AsString(), "Renamed");
  // An unknown key throws ETreeOutOfSynch. The rules folder refuses mail subfolders with EVelmor.
  EXPECT_THROW(RenameFolder(Db(), 999999, "x"), ETreeOutOfSynch);
  EXPECT_THROW(InsertMailFolder(Db(), kRulesFolderKey), EVelmor);
}

TEST_F(FolderCommandsTest, MovesBetweenSiblingsRenumberingWhenTheyTouch) {
  const int64_t parent = NewFolder("Siblings");
  const int64_t a = NewFolder("a", parent), b = NewFolder("b", parent), c = NewFolder("c", parent);
  const int64_t moved = NewFolder("moved");
  // With 12, 11 and 5, a and b touch while b and c leave room, so one test exercises both paths.
  SetSortOrder(a, 12);
  SetSortOrder(b, 11);
  SetSortOrder(c, 5);
  // Between b and c there is room: only the moved folder changes.
  MoveFolder(Db(), moved, parent, 2);
  EXPECT_EQ(Sub(parent), (std::vector<int64_t>{a, b, moved, c}));
  // 8 is the midpoint of 11 and 5, with the remainder dropped.
  EXPECT_EQ(SortOrderOf(moved), 8);
  EXPECT_EQ(SortOrderOf(a), 12);
  // Between a and b (one apart): all siblings are renumbered first.
  MoveFolder(Db(), moved, parent, 1);
  EXPECT_EQ(Sub(parent), (std::vector<int64_t>{a, moved, b, c}));
  std::vector<int64_t> orders;
  for (int64_t k : Sub(parent)) orders.push_back(SortOrderOf(k));
  // After the renumbering, only the order and the bounds are checked, not the new values.
  EXPECT_TRUE(WellOrdered(orders, kFolderSortTop));
  // Past the end: last.
  MoveFolder(Db(), moved, parent, 99);
  EXPECT_EQ(Sub(parent).back(), moved);
}

TEST_F(FolderCommandsTest, RefusesMovesIntoItselfAndOfTheRoot) {
  const int64_t outer = NewFolder("Outer");
  const int64_t inner = NewFolder("Inner", outer);
  const int64_t bin = CreateBinFolder(Db(), "Outer bin", outer);
  // These cases cover a folder into itself, into its own child, the root into anything, and a
  // folder into a bin.
  EXPECT_FALSE(CanMoveFolder(Db(), outer, outer));
  EXPECT_FALSE(CanMoveFolder(Db(), outer, inner));
  EXPECT_FALSE(CanMoveFolder(Db(), kInFolderKey, outer));
  EXPECT_FALSE(CanMoveFolder(Db(), outer, bin));
  // MoveFolder checks the same rule itself and throws, rather than relying on callers to ask
  // CanMoveFolder first.
  EXPECT_THROW(MoveFolder(Db(), outer, inner, 0), EVelmor);
  // A legal move takes the folder's own bin along.
  const int64_t other = NewFolder("Other");
  EXPECT_TRUE(CanMoveFolder(Db(), outer, other));
  MoveFolder(Db(), outer, other, 0);
  EXPECT_EQ(Sub(other), (std::vector<int64_t>{outer}));
  // inner still resolves to the same bin, so the bin moved with its owner's subtree.
  EXPECT_EQ(GetTrashCan(Db(), inner), bin);
}

TEST_F(FolderCommandsTest, DeletesAFolderTreeWithItsMailAndSupportFolders) {
  const int64_t top = NewFolder("Doomed");
  const int64_t sub = NewFolder("Doomed sub", top);
  const int64_t bin = CreateBinFolder(Db(), "Doomed bin", top);
  const int64_t keep = NewFolder("Kept");
  const int64_t topMail = AddMail(top, "top", true);
  // A reply threaded under topMail, so deletion must also handle a parent/child mail link.
  AddMail(top, "Re: top", true, topMail);
  AddMail(sub, "sub", true);
  AddMail(bin, "binned", true);
  const int64_t kept = AddMail(keep, "kept", true);
  // A rules folder of the doomed folder with one rule.
  int64_t rules = 0, rule = 0;
  {
    // The rules folder hangs off top only through its Folder field, and the rule off the rules
    // folder, so the delete must follow these links as well as the tree.
    TMTable t(Db(), TStoreFile::Support, rtRulesFolder, rtRulesFolder);
    DeclareFolderFields(t, TFolderFieldSet::OtherFolders);
    t.OpenUnpositioned();
    t.Insert();
    t.FieldByName(fld::Folder).SetAsInteger(top);
    t.FieldByName(fld::ParentKey).SetAsInteger(0);
    t.FieldByName(fld::FolderName).SetAsString("Doomed rules");
    t.Post();
    rules = t.RecKey();
    TMTable r(Db(), TStoreFile::Support, rtRule, rtRule);
    DeclareRuleFields(r, true);
    r.OpenUnpositioned();
    r.Insert();
    r.FieldByName(fld::Folder).SetAsInteger(rules);
    r.FieldByName(fld::ParentKey).SetAsInteger(0);
    r.FieldByName(fld::Title).SetAsString("a rule");
    r.Post();
    rule = r.RecKey();
  }
  Settle();

  // The exact message is checked. ADD_FAILURE fires only if no exception was thrown.
  try {
    DeleteFolder(Mails(), kInFolderKey);
    ADD_FAILURE() << "the root was deleted";
  } catch (const EVelmor& e) {
    EXPECT_STREQ(e.what(), "This is a systemfolder, which cannot be deleted.");
  }
  DeleteFolder(Mails(), top);
  Settle();
  for (int64_t k : {top, sub, bin, rules, rule}) EXPECT_FALSE(Exists(k)) << k;
  for (int64_t f : {top, sub, bin}) EXPECT_EQ(MailIn(f), 0u) << f;
  EXPECT_TRUE(Mails().Locate(kept));
  // After mail is removed, the stored unread counters must still equal a fresh recount.
  EXPECT_EQ(StoredFolderCounters(Db()), CountFolderUnread(Db()));
}

TEST_F(FolderCommandsTest, EmptiesBinsAndThoseMarkedForClosing) {
  const int64_t owner = NewFolder("Owner");
  const int64_t marked = CreateBinFolder(Db(), "Marked bin", owner);
  const int64_t plain = CreateBinFolder(Db(), "Plain bin", NewFolder("Owner 2"));
  AddMail(marked, "one", true);
  AddMail(marked, "two");
  AddMail(plain, "three", true);
  SetEmptyTrash(marked);
  // Only the bin with EmptyTrash set is listed for emptying on close.
  EXPECT_EQ(BinsEmptiedOnClose(Db()), (std::vector<int64_t>{marked}));
  EmptyBinsOnClose(Mails());
  Settle();
  EXPECT_EQ(MailIn(marked), 0u);
  EXPECT_EQ(MailIn(plain), 1u);
  // EmptyBin returns the number of mails it removed.
  EXPECT_EQ(EmptyBin(Mails(), plain), 1u);
  EXPECT_EQ(MailIn(plain), 0u);
  // owner is a mail folder, not a bin, so emptying it throws.
  EXPECT_THROW(EmptyBin(Mails(), owner), EVelmor);
  EXPECT_EQ(StoredFolderCounters(Db()), CountFolderUnread(Db()));
}

TEST_F(FolderCommandsTest, KeepsTheFolderBarInOrder) {
  const int64_t a = NewFolder("Tab a"), b = NewFolder("Tab b"), c = NewFolder("Tab c");
  auto folders = [] {
    std::vector<int64_t> out;
    for (const TFolderBarTab& t : LoadFolderBar(Db())) out.push_back(t.folder);
    return out;
  };
  AddToFolderBar(Db(), a, 0);
  AddToFolderBar(Db(), b, 99);
  AddToFolderBar(Db(), c, 1);
  // a is already on the bar. Adding it again keeps the order a, c, b and returns the key of the
  // tab that stays at the front.
  const int64_t again = AddToFolderBar(Db(), a, 2);
  EXPECT_EQ(folders(), (std::vector<int64_t>{a, c, b}));
  EXPECT_EQ(again, LoadFolderBar(Db()).front().recKey);
  // Twenty more at the front never tie with the bound.
  for (int i = 0; i < 40; ++i) AddToFolderBar(Db(), NewFolder("Front " + std::to_string(i)), 0);
  std::vector<int64_t> orders;
  {
    // Rows come out highest first, which is the order WellOrdered expects.
    TStoreStatement st(Db(), "SELECT SortOrder FROM main.Support WHERE RecType = 81 ORDER BY SortOrder DESC");
    while (st.Step()) orders.push_back(st.Int(0));
  }
  EXPECT_TRUE(WellOrdered(orders, kFolderBarSortTop));

  // The dialog's store: this order, duplicates allowed; a vanished folder's
  // tab goes at the next load.
  StoreFolderBar(Db(), {c, a, c});
  // The stored order is taken as given, including the repeated c.
  EXPECT_EQ(folders(), (std::vector<int64_t>{c, a, c}));
  DeleteFolder(Mails(), a);
  // Deleting a folder drops its tab from the next load, and both c tabs remain.
  EXPECT_EQ(folders(), (std::vector<int64_t>{c, c}));
  EXPECT_EQ(LoadFolderBar(Db()).size(), 2u);
}

TEST_F(FolderCommandsTest, ImportsDroppedFilesOnlyIntoMailFoldersAndBins) {
  TTempDir files;
  const std::string eml = files.Path() + "/note.EML", mbox = files.Path() + "/box.mbox",
                    other = files.Path() + "/picture.png";
  // The extension is upper case here, yet it still counts as a single message.
  std::ofstream(eml) << "From: Ann <ann@example.org>\nSubject: dropped\n\nbody\n";
  std::ofstream(mbox) << "From ann@example.org Mon Jan  1 00:00:00 2024\nSubject: one\n\nx\n\n"
                         "From ann@example.org Mon Jan  1 00:00:00 2024\nSubject: two\n\ny\n";
  std::ofstream(other) << "not mail";
  EXPECT_EQ(DroppedFileKind(eml), TDroppedFileKind::Message);
  EXPECT_EQ(DroppedFileKind(mbox), TDroppedFileKind::Mailbox);
  // A directory named like a message file does not make the file inside it a message.
  EXPECT_EQ(DroppedFileKind(files.Path() + "/dir.eml/file"), TDroppedFileKind::Other);

  const int64_t target = NewFolder("Drop target");
  const std::vector<std::string> dropped = {eml, mbox, other, files.Path() + "/missing.eml"};
  // stored is 3: one message plus the two mailbox entries. The picture is returned in others, and
  // the missing file becomes an error naming it instead of a throw.
  const TDroppedImport done = ImportDroppedFiles(Mails(), *Dbi().Main.tblAttachments, target, dropped);
  EXPECT_EQ(done.stored, 3u);
  EXPECT_EQ(done.others, (std::vector<std::string>{other}));
  ASSERT_EQ(done.errors.size(), 1u);
  EXPECT_NE(done.errors[0].find("missing.eml"), std::string::npos);
  EXPECT_EQ(MailIn(target), 3u);

  // A rules or contacts folder takes nothing, and nothing is read.
  for (int64_t refused : {kRulesFolderKey, kContactsFolderKey}) {
    EXPECT_FALSE(TakesDroppedMail(Db(), refused));
    // The refusal throws before any file is read, so the folder stays empty.
    EXPECT_THROW(ImportDroppedFiles(Mails(), *Dbi().Main.tblAttachments, refused, dropped), EVelmor);
    EXPECT_EQ(MailIn(refused), 0u);
  }
  // The recycle bin counts as a bin and takes dropped mail.
  EXPECT_TRUE(TakesDroppedMail(Db(), kRecycleBinKey));
}

}  // namespace
}  // namespace velmor::test
