// Steps 2 to 7 on faults written into a real store through raw SQL.
#include "AnalysisFixture.h"

#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

#include <set>

namespace velmor::test {
namespace {

// The log line the analysis writes when it reconnects a folder with this name.
std::string UnconnectedFolder(const std::string& name) { return FormatLog(kUnconnectedFolderText, name); }

// Follows ParentKey links of folders (Support) or mail from key; the number
// of steps until 0, or -1 when the chain loops or breaks.
int ChainLength(TStoreDb& db, const std::string& table, int64_t key) {
  // Prepared once and reset at each hop. Worked case: the root (RecKey 1, ParentKey 0) gives 1,
  // and a mail under a thread top gives 2.
  TStoreStatement up(db, "SELECT ParentKey FROM main." + table + " WHERE RecKey = ?1");
  std::set<int64_t> seen;
  for (int n = 0;; ++n) {
    if (key == 0) return n;
    // A key that comes round again means a loop.
    if (!seen.insert(key).second) return -1;
    up.Reset();
    // A missing parent row means the chain is broken.
    if (!up.Bind(1, key).Step()) return -1;
    key = up.Int(0);
  }
}

// Thread tops in folder 1, in key order.
std::vector<int64_t> TopsInFolder1(TStoreDb& db) {
  std::vector<int64_t> out;
  // ParentKey 0 marks a thread top.
  TStoreStatement st(db, "SELECT RecKey FROM main.Mail WHERE Folder = 1 AND ParentKey = 0 ORDER BY RecKey");
  while (st.Step()) out.push_back(st.Int(0));
  return out;
}

TEST_F(AnalysisTest, FolderTreeIsReconnectedAndItsLoopsCut) {
  // Adds folder 100 under a missing parent, a two-folder loop 101/102, a folder 103 that is its
  // own parent, and Child 104 under the loop with a nonzero Folder. The root is moved under 101,
  // and three thread tops go into 104, made unread as the comment says.
  Sql("INSERT INTO main.Support (RecKey, RecType, Folder, ParentKey, SortOrder, bFirstLabel0, Integer0, Integer1) "
      "VALUES (100, 0, 0, 999, 0, 'Lost', 0, 0), (101, 0, 0, 102, 0, 'LoopA', 0, 0), "
      "(102, 0, 0, 101, 0, 'LoopB', 0, 0), (103, 0, 0, 103, 0, 'Self', 0, 0), (104, 0, 5, 101, 0, 'Child', 0, 0);"
      // The root hangs below the loop, and unread mail sits inside it: the
      // counters' walk must end.
      "UPDATE main.Support SET ParentKey = 101 WHERE RecKey = 1;"
      "UPDATE main.Mail SET Folder = 104, Flags = Flags | 128 WHERE RecKey IN "
      "(SELECT RecKey FROM main.Mail WHERE ParentKey = 0 ORDER BY RecKey LIMIT 3)");
  TRun run = Analyze();
  EXPECT_TRUE(LogHas(run, UnconnectedFolder("Lost")));
  EXPECT_TRUE(LogHas(run, UnconnectedFolder("Self")));
  // Cutting either folder of the loop breaks it, so either log line is accepted.
  EXPECT_TRUE(LogHas(run, UnconnectedFolder("LoopA")) || LogHas(run, UnconnectedFolder("LoopB")));
  // Child's own parent link stays valid, so it is not reported.
  EXPECT_FALSE(LogHas(run, UnconnectedFolder("Child")));
  std::unique_ptr<TStoreDb> db = Open();
  for (int64_t key : {1, 100, 101, 102, 103, 104}) EXPECT_GT(ChainLength(*db, "Support", key), 0) << key;
  EXPECT_EQ(ChainLength(*db, "Support", 1), 1);  // the root has no parent
  // Folders of RecType 0 must end with Folder 0; 104 had 5.
  EXPECT_EQ(Int("SELECT count(*) FROM main.Support WHERE RecType = 0 AND Folder <> 0"), 0);
  // Counts the three unread tops moved into 104, which the walk reaches once the loop is cut.
  EXPECT_EQ(Int("SELECT Integer0 FROM main.Support WHERE RecKey = 104"), 3);
  db.reset();
  ExpectSound();
}

TEST_F(AnalysisTest, MainFoldersStayAndLostSupportFoldersHandTheirContentsOn) {
  const int64_t mailInBin = Int("SELECT count(*) FROM main.Mail WHERE Folder = 2");
  // The main folders 2 to 4 get Folder 77. Folders 110 to 112 hang in the missing folder 999,
  // while 113 sits in "In". Rule 120 lives in the lost rules folder and rule 121 in the main one.
  // Two thread tops are moved into the lost bin 110.
  Sql("UPDATE main.Support SET Folder = 77 WHERE RecKey IN (2, 3, 4);"
      "INSERT INTO main.Support (RecKey, RecType, Folder, ParentKey, SortOrder, bFirstLabel0) VALUES "
      "(110, 1, 999, 0, 0, 'Old bin'), (111, 2, 999, 0, 0, 'Old rules'), (112, 3, 999, 0, 0, 'Old contacts'),"
      "(113, 1, 1, 0, 0, 'Kept bin');"
      "INSERT INTO main.Support (RecKey, RecType, Folder, ParentKey, SortOrder, bFirstLabel0) VALUES "
      "(120, 41, 111, 0, 0, 'A rule'), (121, 41, 4, 0, 0, 'Main rule');"
      "UPDATE main.Mail SET Folder = 110 WHERE RecKey IN "
      "(SELECT RecKey FROM main.Mail WHERE ParentKey = 0 AND Folder = 1 ORDER BY RecKey LIMIT 2)");
  TRun run = Analyze();
  EXPECT_TRUE(LogHas(run, FormatLog(kUnconnectedBinText, "Old bin")));
  EXPECT_TRUE(LogHas(run, FormatLog(kUnconnectedRulesText, "Old rules")));
  // An empty lost folder goes without a line.
  EXPECT_FALSE(LogHas(run, FormatLog(kUnconnectedContactsText, "Old contacts")));
  // The main folders are kept, owned by "In", whatever their Folder said.
  EXPECT_EQ(Int("SELECT count(*) FROM main.Support WHERE RecKey IN (2, 3, 4) AND Folder = 1"), 3);
  EXPECT_EQ(Int("SELECT RecType FROM main.Support WHERE RecKey = 2"), rtBinFolder);
  // The lost folders themselves are deleted.
  EXPECT_EQ(Int("SELECT count(*) FROM main.Support WHERE RecKey IN (110, 111, 112)"), 0);
  EXPECT_EQ(Int("SELECT count(*) FROM main.Support WHERE RecKey = 113"), 1);
  // The two mails from the lost bin end in the main bin.
  EXPECT_EQ(Int("SELECT count(*) FROM main.Mail WHERE Folder = 2"), mailInBin + 2);
  // Rule 120 has joined rule 121 in the main rules folder.
  EXPECT_EQ(Int("SELECT count(*) FROM main.Support WHERE RecType = 41 AND Folder = 4"), 2);
  ExpectSound();
}

TEST_F(AnalysisTest, MissingSystemFoldersComeBack) {
  // Deletes "In", the bin, contacts and rules; the analysis must recreate each with its key, type,
  // name and owner.
  Sql("DELETE FROM main.Support WHERE RecKey IN (1, 2, 3, 4)");
  TRun run = Analyze();
  std::unique_ptr<TStoreDb> db = Open();
  struct TExpected {
    int64_t key;
    int recType;
    const char* name;
    int64_t folder;
  };
  for (const TExpected& e : {TExpected{1, rtMailFolder, "In", 0}, TExpected{2, rtBinFolder, "Recycle bin", 1},
                             TExpected{3, rtContactsFolder, "Contacts", 1}, TExpected{4, rtRulesFolder, "Rules", 1}}) {
    TStoreStatement st(*db, "SELECT RecType, bFirstLabel0, Folder FROM main.Support WHERE RecKey = ?1");
    ASSERT_TRUE(st.Bind(1, e.key).Step()) << e.key;
    EXPECT_EQ(st.Int(0), e.recType);
    EXPECT_EQ(st.Text(1), e.name);
    EXPECT_EQ(st.Int(2), e.folder);
  }
  db.reset();
  ExpectSound();
}

TEST_F(AnalysisTest, BrokenAndLoopingThreadsBecomeTopsInTheMainBin) {
  std::vector<int64_t> tops = TopsInFolder1(*Open());
  ASSERT_GE(tops.size(), 9u);
  // Each of eight tops gets one fault, and `elsewhere` stays sound.
  const int64_t gone = tops[0], self = tops[1], orphan = tops[2], d = tops[3], e = tops[4], f = tops[5],
                g = tops[6], h = tops[7], elsewhere = tops[8];
  // An answer of `elsewhere` stored in another folder than its top.
  const int64_t answer = Int("SELECT RecKey FROM main.Mail WHERE ParentKey = 0 AND Folder = 1 ORDER BY RecKey "
                             "LIMIT 1 OFFSET 9");
  auto set = [&](int64_t key, const std::string& what) {
    Sql("UPDATE main.Mail SET " + what + " WHERE RecKey = " + std::to_string(key));
  };
  set(gone, "Folder = 999");
  set(self, "ParentKey = RecKey");
  set(orphan, "ParentKey = 999999");
  set(d, "ParentKey = " + std::to_string(e));  // a loop of two
  set(e, "ParentKey = " + std::to_string(d));
  set(f, "ParentKey = " + std::to_string(g));  // a loop of three
  set(g, "ParentKey = " + std::to_string(h));
  set(h, "ParentKey = " + std::to_string(f));
  set(answer, "ParentKey = " + std::to_string(elsewhere) + ", Folder = 2");
  TRun run = Analyze();
  // The log line carries the number of reported mails as text.
  EXPECT_TRUE(LogHas(run, FormatLog(kUnconnectedMailText, "5")));
  std::unique_ptr<TStoreDb> db = Open();
  // Every faulty mail ends in the main bin on a chain that reaches 0.
  for (int64_t key : {gone, self, orphan, d, e, f, g, h}) {
    EXPECT_GE(ChainLength(*db, "Mail", key), 1) << key;
    TStoreStatement st(*db, "SELECT Folder FROM main.Mail WHERE RecKey = ?1");
    ASSERT_TRUE(st.Bind(1, key).Step());
    EXPECT_EQ(st.Int(0), kRecycleBinKey) << key;
  }
  // The answer stored in folder 2 is moved back to folder 1, where its top is.
  EXPECT_EQ(Int("SELECT Folder FROM main.Mail WHERE RecKey = " + std::to_string(answer)), 1);
  EXPECT_EQ(Int("SELECT count(*) FROM main.Mail WHERE ParentKey = RecKey"), 0);
  db.reset();
  ExpectSound();
}

TEST_F(AnalysisTest, DerivedFieldsAreComputedAgain) {
  // Snapshot of flags and both checksums, taken before the faults.
  const std::string rowsWithFlags = "SELECT RecKey, quote(Flags)||quote(CRCMsgID)||quote(CRCSubject) FROM main.Mail";
  std::map<int64_t, std::string> before = TableRows(*Open(), rowsWithFlags);
  // Wrong attachment flags both ways, a priority out of range, lost checksums.
  Sql("UPDATE main.Mail SET Flags = Flags | 8 WHERE RecKey NOT IN (SELECT MsgKey FROM main.Attachments);"
      "UPDATE main.Mail SET Flags = Flags & ~8 WHERE RecKey IN (SELECT MsgKey FROM main.Attachments);"
      "UPDATE main.Mail SET Flags = (Flags & ~28672) | 20480 WHERE RecKey % 3 = 0;"
      "UPDATE main.Mail SET CRCMsgID = 0, CRCSubject = 1 WHERE RecKey % 2 = 0");
  TRun run = Analyze();
  EXPECT_GT(Step(run, "Analyzing EMail").Findings, 10);
  // After the repair every row equals the snapshot, so the flags and checksums were derived again,
  // not kept.
  EXPECT_EQ(TableRows(*Open(), rowsWithFlags), before);
  ExpectSound();
}

TEST_F(AnalysisTest, AVCardCountsAsAttachmentOnlyWhenConfigured) {
  const std::string vcardMail = "SELECT MsgKey FROM main.Attachments WHERE FileName = 'card.vcf'";
  ASSERT_GT(Int(vcardMail), 0);
  const std::string flag = "SELECT Flags & 8 FROM main.Mail WHERE RecKey = (" + vcardMail + ")";
  // Clear after the template's repair, which did not count the vCard.
  EXPECT_EQ(Int(flag), 0);
  // Both runs work on the same copy, so their order matters; each sets the flag by its own option.
  Analyze(true, nullptr, /*vcardIsAtt=*/true);
  EXPECT_EQ(Int(flag), 8);
  Analyze(true, nullptr, false);
  EXPECT_EQ(Int(flag), 0);
}

TEST_F(AnalysisTest, CountersAndAttachmentRecordsAreRealigned) {
  std::map<int64_t, std::string> attachments = TableRows(*Open(), kAttachmentRowsSql);
  // Wrong counters on folders and bins (RecType 0 and 1), plus two attachment rows for mail keys
  // that no mail has.
  Sql("UPDATE main.Support SET Integer0 = 42, Integer1 = 7 WHERE RecType IN (0, 1);"
      "INSERT INTO main.Attachments (RecType, MsgKey, AttachKey, ContentID, FileName, Flags, Stream) "
      "VALUES (0, 999999, 1, '', 'lost.bin', 0, x'00112233'), (0, 999998, 1, '', 'lost2.bin', 0, NULL)");
  TRun run = Analyze();
  // Exactly the two orphan rows are reported.
  EXPECT_EQ(Step(run, "Analyzing attachments").Findings, 2);
  // The orphans are deleted and every earlier attachment row is unchanged; ExpectSound checks the
  // counters.
  EXPECT_EQ(TableRows(*Open(), kAttachmentRowsSql), attachments);
  ExpectSound();
}

// Mail the repair rescues into the main bin must survive that bin's
// "empty on close" option.
TEST_F(AnalysisTest, RescuedMailIsNotLeftToAnEmptyingBin) {
  // Reads the main bin's EmptyTrash option through the table layer, first writing it when set
  // holds a value. The connection closes on return, before the next Analyze.
  auto emptyTrash = [&](std::optional<bool> set) {
    std::unique_ptr<TStoreDb> db = Open();
    TMTable bins(*db, TStoreFile::Support, rtBinFolder, rtBinFolder);
    DeclareFolderFields(bins, TFolderFieldSet::OtherFolders);
    bins.OpenUnpositioned();
    EXPECT_TRUE(bins.Locate(kRecycleBinKey));
    if (set) {
      bins.Edit();
      bins.FieldByName(fld::EmptyTrash).SetAsBoolean(*set);
      bins.Post();
    }
    return bins.FieldByName(fld::EmptyTrash).AsBoolean();
  };
  emptyTrash(true);
  // Nothing rescued: the option is the user's and stays.
  TRun sound = Analyze();
  EXPECT_FALSE(LogHas(sound, kMainBinKeptText));
  EXPECT_TRUE(emptyTrash(std::nullopt));

  // Moving the lowest-keyed top into the missing folder 999 makes the repair rescue it into the
  // main bin.
  Sql("UPDATE main.Mail SET Folder = 999 WHERE RecKey = (SELECT min(RecKey) FROM main.Mail WHERE ParentKey = 0)");
  TRun run = Analyze();
  EXPECT_TRUE(LogHas(run, kMainBinKeptText));
  // With mail rescued there, the repair has switched the option off and logged why.
  EXPECT_FALSE(emptyTrash(std::nullopt));
  ExpectSound();
}

TEST_F(AnalysisTest, ACheckFindsTheFaultsAndWritesNothing) {
  // Three faults: the root's parent points to a missing folder, the lowest-keyed mail sits in
  // folder 999, and the root's counter is wrong.
  Sql("UPDATE main.Support SET ParentKey = 4242 WHERE RecKey = 1;"
      "UPDATE main.Mail SET Folder = 999 WHERE RecKey = (SELECT min(RecKey) FROM main.Mail);"
      "UPDATE main.Support SET Integer0 = 9 WHERE RecKey = 1");
  // Snapshots are taken after the faults, so equality below shows the check wrote nothing.
  std::map<int64_t, std::string> mails = TableRows(*Open(), kMailRowsSql);
  std::map<int64_t, std::string> folders = TableRows(*Open(), "SELECT RecKey, quote(ParentKey)||quote(Integer0)||"
                                                              "quote(Integer1)||hex(AddInfo) FROM main.Support");
  TRun run = Analyze(false);
  EXPECT_GT(Step(run, "Analyzing folders").Findings, 0);
  EXPECT_GT(Step(run, "Scanning for unconnected EMail").Findings, 0);
  EXPECT_GT(Step(run, "Analyzing EMail").Findings, 0);
  EXPECT_EQ(TableRows(*Open(), kMailRowsSql), mails);
  EXPECT_EQ(TableRows(*Open(), "SELECT RecKey, quote(ParentKey)||quote(Integer0)||quote(Integer1)||hex(AddInfo) "
                               "FROM main.Support"),
            folders);
  // A repair afterwards leaves the copy sound for ExpectSound.
  Analyze(true);
  ExpectSound();
}

}  // namespace
}  // namespace velmor::test
