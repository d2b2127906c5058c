// Step 1 and step 8 against real damage: pages of the file overwritten, the
// file cut short, indexes dropped, and processes killed part-way through an
// import and through a compaction.
#include "AnalysisFixture.h"

#include "maintenance/StoreSalvage.h"
#include "platform/Files.h"
#include "store/StoreHarness.h"
#include "store/StoreSchema.h"

#include <gmock/gmock.h>

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmor::test {
namespace {

constexpr long kPageSize = 1024;  // the engine's page size of the store file

long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Overwrites `bytes` bytes in the middle of page `page` (counted from 1).
void DamagePage(const std::string& path, long page, int bytes = 24) {
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  std::string junk(static_cast<size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) junk[static_cast<size_t>(i)] = static_cast<char>(0x5a ^ (i * 37));
  ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (page - 1) * kPageSize + kPageSize / 2),
            static_cast<ssize_t>(junk.size()));
  ::close(fd);
}

std::vector<std::string> BackupFiles(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind("Mail.dat.damaged-", 0) == 0) out.push_back(dir + "/" + name);
  }
  ::closedir(d);
  return out;
}

// The attachment rows of the mail that is still there.
std::map<int64_t, std::string> AttachmentsOf(const std::map<int64_t, std::string>& attachments,
                                             const std::map<int64_t, std::string>& mails) {
  std::map<int64_t, std::string> out;
  for (const auto& [key, row] : attachments)
    if (mails.count(std::stoll(row.substr(0, row.find('|'))))) out[key] = row;
  return out;
}

// How many stretches of consecutive keys (in the key order of `before`)
// are missing from `after`.
int MissingStretches(const std::map<int64_t, std::string>& before, const std::map<int64_t, std::string>& after) {
  int stretches = 0;
  bool inGap = false;
  for (const auto& [key, row] : before) {
    const bool missing = !after.count(key);
    if (missing && !inGap) ++stretches;
    inGap = missing;
  }
  return stretches;
}

// A mail's content, and its place (folder and thread parent).
constexpr const char* kMailContentSql =
    "SELECT RecKey, quote(Flags & ~8)||quote(CRCMsgID)||quote(CRCSubject)||hex(Header)||hex(Text)||hex(AddInfo)||"
    "quote(bSubject2) FROM main.Mail";
constexpr const char* kMailPlaceSql = "SELECT RecKey, Folder || ' ' || ParentKey FROM main.Mail";

// Every row that survived is the row that was there.
void ExpectSurvivorsUnchanged(const std::map<int64_t, std::string>& before,
                              const std::map<int64_t, std::string>& after) {
  for (const auto& [key, row] : after) {
    auto it = before.find(key);
    ASSERT_NE(it, before.end()) << "a row that was not there: " << key;
    EXPECT_EQ(it->second, row) << key;
  }
}

TEST_F(AnalysisTest, DroppedIndexesAreCreatedAgainWithoutTouchingARow) {
  std::map<int64_t, std::string> mails = TableRows(*Open(), kMailRowsSql);
  Sql("DROP INDEX main.ByParentKey; DROP INDEX main.MailPrimary; DROP INDEX main.ByAddSorter");
  TRun run = Analyze();
  EXPECT_EQ(Step(run, "Analyzing structural integrity").Findings, 3);
  std::unique_ptr<TStoreDb> db = Open();
  for (const char* index : {"ByParentKey", "MailPrimary"}) EXPECT_TRUE(db->IndexExists(TStoreFile::Mail, index));
  EXPECT_TRUE(db->IndexExists(TStoreFile::Support, "ByAddSorter"));
  EXPECT_EQ(TableRows(*db, kMailRowsSql), mails);
  db.reset();
  EXPECT_TRUE(BackupFiles(Dir()).empty());
  ExpectSound();
}

// One damaged page: the rows on it are lost, every other row is kept as it
// was, and the damaged file stays beside the new one.
TEST_F(AnalysisTest, ADamagedPageIsSalvagedAround) {
  std::map<int64_t, std::string> mails = TableRows(*Open(), kMailRowsSql);
  std::map<int64_t, std::string> attachments = TableRows(*Open(), kAttachmentRowsSql);
  std::map<int64_t, std::string> content = TableRows(*Open(), kMailContentSql);
  std::map<int64_t, std::string> placeBefore = TableRows(*Open(), kMailPlaceSql);
  const long pages = FileSize(StorePath()) / kPageSize;
  ASSERT_GT(pages, 20);
  int salvaged = 0;
  for (double where : {0.3, 0.5, 0.7, 0.9}) {
    SCOPED_TRACE(where);
    SetUp();  // a fresh copy of the store
    for (const std::string& old : BackupFiles(Dir())) ::unlink(old.c_str());
    DamagePage(StorePath(), static_cast<long>(pages * where));
    try {
      // A free page has nothing to find; a page of the schema leaves
      // nothing to salvage by (the table's layout is what it says).
      if (CheckIntegrity(*Open()).Ok) continue;
    } catch (const EStoreError&) {
      continue;
    }
    ++salvaged;
    TRun check = Analyze(false);
    EXPECT_TRUE(check.result.Damaged);
    EXPECT_FALSE(Step(check, "Analyzing folders").Ran);

    TRun run = Analyze();
    EXPECT_GE(Step(run, "Analyzing structural integrity").Findings, 1);
    std::vector<std::string> backups = BackupFiles(Dir());
    // Indexes are rebuilt in place; anything else makes a new file.
    if (!backups.empty()) {
      ASSERT_EQ(backups.size(), 1u);
      struct stat st {};
      ASSERT_EQ(::stat(backups[0].c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    std::unique_ptr<TStoreDb> db = Open();
    std::map<int64_t, std::string> mailsAfter = TableRows(*db, kMailRowsSql);
    std::map<int64_t, std::string> attachmentsAfter = TableRows(*db, kAttachmentRowsSql);
    std::map<int64_t, std::string> contentAfter = TableRows(*db, kMailContentSql);
    std::map<int64_t, std::string> placeAfter = TableRows(*db, kMailPlaceSql);
    db.reset();
    // A reply whose parent was lost is placed anew (folder and parent); its
    // content and every other row stay as they were.
    ExpectSurvivorsUnchanged(content, contentAfter);
    for (const auto& [key, place] : placeAfter) {
      if (place == placeBefore.at(key)) continue;
      const std::string parent = placeBefore.at(key).substr(placeBefore.at(key).find(' ') + 1);
      EXPECT_FALSE(mailsAfter.count(std::stoll(parent))) << "mail " << key << " was moved though its parent is there";
      mailsAfter[key] = mails.at(key);
    }
    ExpectSurvivorsUnchanged(mails, mailsAfter);
    ExpectSurvivorsUnchanged(attachments, attachmentsAfter);
    // One page holds one stretch of keys (or one row's long value); the
    // attachments of mail that is lost go with it.
    EXPECT_LE(MissingStretches(mails, mailsAfter) +
                  MissingStretches(AttachmentsOf(attachments, mailsAfter), attachmentsAfter),
              1);
    EXPECT_GT(mailsAfter.size(), mails.size() / 2);
    ExpectSound();
  }
  EXPECT_GE(salvaged, 2);
}

// The first page holds the schema, and the engine answers its damage as it
// answers a wrong key. Opening says what is wrong instead, a wrong key is
// still a wrong key, and the analysis rescues every row when the damage lies
// in the page's unused middle (where a few bytes most often land).
TEST_F(AnalysisTest, ADamagedFirstPageIsToldApartFromAWrongKeyAndSalvaged) {
  std::map<int64_t, std::string> mails = TableRows(*Open(), kMailRowsSql);
  std::map<int64_t, std::string> attachments = TableRows(*Open(), kAttachmentRowsSql);
  DamagePage(StorePath(), 1);
  try {
    Open();
    ADD_FAILURE() << "a store with a damaged first page opened";
  } catch (const EStoreWrongKey&) {
    ADD_FAILURE() << "the damage was taken for a wrong key";
  } catch (const EStoreError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(kFirstPageDamagedText));
  }
  TFixedKeyProvider wrong(MakeStoreKey("not the password"));
  EXPECT_THROW(TStoreDb(Dir(), wrong), EStoreWrongKey);

  TRun run = Analyze();
  EXPECT_GE(Step(run, "Analyzing structural integrity").Findings, 1);
  EXPECT_EQ(BackupFiles(Dir()).size(), 1u);
  std::unique_ptr<TStoreDb> db = Open();
  EXPECT_EQ(TableRows(*db, kMailRowsSql), mails);
  EXPECT_EQ(TableRows(*db, kAttachmentRowsSql), attachments);
  db.reset();
  ExpectSound();
}

// Damage to the engine's own header on the first page cannot be undone: the
// analysis says so and leaves the file exactly as it was, with nothing of
// its work left behind.
TEST_F(AnalysisTest, AFirstPageWithADamagedHeaderIsLeftAsItWas) {
  int fd = ::open(StorePath().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const std::string junk(32, '\x5a');
  ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), 16), static_cast<ssize_t>(junk.size()));
  ::close(fd);
  std::string before;
  ASSERT_TRUE(ReadWholeFile(StorePath(), before));
  EXPECT_THROW(Analyze(), EStoreError);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(StorePath(), after));
  EXPECT_TRUE(after == before);
  EXPECT_TRUE(BackupFiles(Dir()).empty());
  EXPECT_FALSE(FileExists(Dir() + "/Mail.dat.source"));
}

TEST_F(AnalysisTest, ATruncatedFileKeepsWhatIsLeft) {
  std::map<int64_t, std::string> mails = TableRows(*Open(), kMailRowsSql);
  const long size = FileSize(StorePath());
  ASSERT_EQ(::truncate(StorePath().c_str(), size / kPageSize * 3 / 4 * kPageSize), 0);
  TRun run = Analyze();
  EXPECT_GE(Step(run, "Analyzing structural integrity").Findings, 1);
  EXPECT_EQ(BackupFiles(Dir()).size(), 1u);
  std::map<int64_t, std::string> after = TableRows(*Open(), kMailRowsSql);
  ExpectSurvivorsUnchanged(mails, after);
  EXPECT_FALSE(after.empty());
  ExpectSound();
}

// An import killed part-way leaves a store the analysis finds whole: every
// mail that was there before is still there as it was.
TEST_F(AnalysisTest, AnImportKilledPartWayLeavesARepairableStore) {
  std::map<int64_t, std::string> mails = TableRows(*Open(), kMailRowsSql);
  const std::string mbox = tmp_.File("more.mbox");
  WriteFile(mbox, MakeAnalysisMbox(400));
  TChild child = TChild::Start({"--data", Dir(), "import-mbox", mbox, "--folder", "1", "--thread"}, tmp_.Path());
  // Killed once the import has written something.
  const std::string wal = StorePath() + "-wal";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (FileSize(wal) < 64 * 1024 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  child.Kill();
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  TRun run = Analyze();
  EXPECT_FALSE(run.result.Canceled);
  std::map<int64_t, std::string> after = TableRows(*Open(), kMailRowsSql);
  for (const auto& [key, row] : mails) {
    auto it = after.find(key);
    ASSERT_NE(it, after.end()) << key;
    EXPECT_EQ(it->second, row) << key;
  }
  EXPECT_EQ(MailLackingAttachments(*Open()), 0);
  ExpectSound();
}

// A compaction killed at any point leaves the store as it was.
TEST_F(AnalysisTest, ACompactionKilledPartWayLosesNothing) {
  // Long values make the compaction take a while.
  Sql("UPDATE main.Attachments SET Stream = randomblob(150000) WHERE rowid % 2 = 0;"
      "DELETE FROM main.Attachments WHERE rowid % 2 = 1 AND MsgKey NOT IN (SELECT RecKey FROM main.Mail)");
  TRun first = Analyze();  // a sound store to start from
  std::map<int64_t, std::string> mails = TableRows(*Open(), kMailRowsSql);
  std::map<int64_t, std::string> attachments = TableRows(*Open(), kAttachmentRowsSql);
  int killedInCompaction = 0;
  for (int delayMs : {0, 30, 100, 250}) {
    SCOPED_TRACE(delayMs);
    // Some free pages for the compaction to squeeze out.
    Sql("CREATE TABLE main.Filler (x BLOB); INSERT INTO main.Filler VALUES (randomblob(400000)); DROP TABLE main.Filler");
    TChild child = TChild::Start({"--data", Dir(), "analyze", "--repair"}, tmp_.Path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (child.Err().find("Optimizing internal structures") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    child.Kill();
    child.Wait();
    if (child.Err().find("Optimizing internal structures: 100%") == std::string::npos) ++killedInCompaction;
    std::unique_ptr<TStoreDb> db = Open();
    EXPECT_TRUE(CheckIntegrity(*db).Ok);
    EXPECT_EQ(TableRows(*db, kMailRowsSql), mails);
    EXPECT_EQ(TableRows(*db, kAttachmentRowsSql), attachments);
  }
  std::printf("killed during the compaction %d of 4 times\n", killedInCompaction);
  Analyze();
  ExpectSound();
}

}  // namespace
}  // namespace velmor::test
