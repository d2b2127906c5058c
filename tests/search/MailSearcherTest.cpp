// TEMailSearcher: the search on its own thread and connection, its hits on
// the GUI thread, cancel, and searching while other threads file mail.
#include "search/MailSearch.h"
#include "search/SearchResults.h"

#include "SearchTestMail.h"
#include "app/CfgSections.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/DataThread.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "support/TestSupport.h"

#include <chrono>
#include <set>
#include <thread>

using namespace velmor;
using namespace velmor::test;
using namespace std::chrono_literals;

namespace {

// Fixture with a store shared by the suite and a connection, db, used only to file test mail. Each
// test gets a fresh GUI queue, data center, key provider, search data thread and data set. These
// members are declared in the order they depend on each other, since center is built from gui and
// dtFind from center.
class MailSearcherTest : public ::testing::Test {
protected:
  // Creates the tables and keeps one connection open for filing mail during the whole suite.
  static void SetUpTestSuite() {
    tmp = new TTempDir;
    TFixedKeyProvider keys(MakeStoreKey(""));
    CreateStoreTables(tmp->Path(), keys);
    db = OpenStore().release();
    CreateSystemRecords(*db);
  }
  static void TearDownTestSuite() {
    delete db;
    delete tmp;
  }
  // Each call opens a further connection with its own key provider. The filing thread uses one so
  // that it does not share db.
  static std::unique_ptr<TStoreDb> OpenStore() {
    TFixedKeyProvider keys(MakeStoreKey(""));
    return std::make_unique<TStoreDb>(tmp->Path(), keys);
  }

  // The search thread only gets its directory and keys here and is left inactive. The searcher
  // opens and closes it itself, as the tests check afterwards.
  void SetUp() override {
    dtFind.SetDirectory(tmp->Path());
    dtFind.SetPasswordProvider(&keys);
    SetUpFindMailSet(findMails, dtFind);
  }

  // Runs until the searcher has ended, pumping the GUI queue.
  void WaitEnded(TEMailSearcher& s, std::chrono::milliseconds limit = 60s) {
    ASSERT_TRUE(gui.PumpUntil([&] { return !s.Running(); }, limit)) << "search did not end";
  }

  static inline TTempDir* tmp = nullptr;
  static inline TStoreDb* db = nullptr;
  TQueueDispatcher gui;
  TMDataCenter center{gui};
  TFixedKeyProvider keys{MakeStoreKey("")};
  TMDataThread dtFind{center, "DTFind"};
  TMDataSet findMails{"TblFindEMail"};
};

// Twelve mails with the subject "weekly report N", received for even N only, so six are expected.
// The find text in capitals checks that case is ignored.
TEST_F(MailSearcherTest, HitsReachTheGuiThreadWhileTheSearchWaits) {
  const int64_t folder = AddTestFolder(*db, "Reports", kInFolderKey);
  std::set<int64_t> expected;
  for (int i = 0; i < 12; ++i) {
    const int64_t key = AddTestMail(*db, {.folder = folder, .subject = "weekly report " + std::to_string(i),
                                          .received = i % 2 == 0, .sent = At(2026, 3, 1 + i)});
    if (i % 2 == 0) expected.insert(key);
  }
  TEMailSearcher searcher(gui, dtFind, findMails);
  TSearchResults results;
  std::optional<TSearchSummary> ended;
  const std::thread::id guiThread = std::this_thread::get_id();
  // Each hit must arrive on the test's own thread, while the searcher still runs and before
  // OnEnded.
  searcher.OnFound = [&](const TSearchHit& hit) {
    EXPECT_EQ(std::this_thread::get_id(), guiThread);
    EXPECT_TRUE(searcher.Running());
    EXPECT_FALSE(ended);
    results.AddResult(hit);
  };
  searcher.OnEnded = [&](const TSearchSummary& s) {
    EXPECT_EQ(std::this_thread::get_id(), guiThread);
    ended = s;
  };
  TSearchCriteria c;
  c.StartFolder = folder;
  c.FindText = "REPORT";
  c.InSubject = true;
  c.OnlyReceived = true;
  searcher.Start(c);
  // Starting again while a search runs throws std::logic_error, and the first search still runs to
  // completion.
  EXPECT_THROW(searcher.Start(c), std::logic_error);
  WaitEnded(searcher);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->End, TSearchEnd::Completed);
  EXPECT_FALSE(dtFind.Active());  // the connection closes with the search
  std::set<int64_t> found;
  for (const TSearchHit& h : results.Rows()) {
    found.insert(h.RecKey);
    EXPECT_EQ(h.FolderName, "Reports");
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(results.StatusText(), "6 found");
  // RemoveResult reports true for a key it held, and the status count falls by one.
  EXPECT_TRUE(results.RemoveResult(*expected.begin()));
  EXPECT_EQ(results.StatusText(), "5 found");

  // The same searcher runs the next search.
  c.OnlyReceived = false;
  // Results and end state are cleared, so the second run, with the received restriction dropped,
  // must bring all twelve mails.
  results.Clear();
  ended.reset();
  searcher.Start(c);
  WaitEnded(searcher);
  EXPECT_EQ(results.Rows().size(), 12u);
  EXPECT_TRUE(ended);
}

TEST_F(MailSearcherTest, CancelEndsAPathologicalPatternWithinASecond) {
  // Five mails with 20000-letter bodies that the pattern below takes long over, plus one quick
  // mail.
  const int64_t folder = AddTestFolder(*db, "Slow", kInFolderKey);
  for (int i = 0; i < 5; ++i)
    AddTestMail(*db, {.folder = folder, .subject = "slow " + std::to_string(i), .body = std::string(20000, 'a')});
  // Newest first in the folder's order: this one is searched first and found
  // at once, so the search is known to be inside the costly mails next.
  AddTestMail(*db, {.folder = folder, .subject = "aaab quick"});

  TEMailSearcher searcher(gui, dtFind, findMails);
  bool firstHit = false;
  std::optional<TSearchSummary> ended;
  searcher.OnFound = [&](const TSearchHit&) { firstHit = true; };
  searcher.OnEnded = [&](const TSearchSummary& s) { ended = s; };
  TSearchCriteria c;
  c.StartFolder = folder;
  c.UsePattern = true;
  // Lazy repeats nested three deep, cubic per start position: the output
  // directive keeps the matcher from remembering failed positions.
  c.FindText = "*a*a*a*b!A";
  c.InSubject = c.InText = true;
  c.PatternStepBudget = 0;  // no budget: only the cancel can end it
  c.UseTextIndex = false;  // its literal b would leave only the quick mail
  searcher.Start(c);
  // Waits for the quick mail's hit, then pumps 300 ms more, so the search is inside the costly
  // mails and must still be running.
  ASSERT_TRUE(gui.PumpUntil([&] { return firstHit; }, 60s));
  gui.PumpUntil([] { return false; }, 300ms);
  ASSERT_TRUE(searcher.Running());

  // Only Stop is timed. It gets a callback that pumps the GUI queue in 10 ms slices until the
  // searcher no longer runs, and it must return within a second.
  const auto canceled = std::chrono::steady_clock::now();
  searcher.Stop([&] { gui.PumpUntil([&] { return !searcher.Running(); }, 10ms); });
  const auto took = std::chrono::steady_clock::now() - canceled;
  EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  ASSERT_TRUE(ended);
  // The search ends as canceled, having delivered only the quick mail.
  EXPECT_EQ(ended->End, TSearchEnd::Canceled);
  EXPECT_EQ(ended->Hits, 1);
  // The mails may have been read ahead of their text test; a mail cut short
  // by the cancel counts as neither found nor incompletely searched.
  EXPECT_EQ(ended->IncompleteMails, 0u);
}

TEST_F(MailSearcherTest, DestroyingASearcherWhoseHitWaitsNeitherHangsNorDeliversLater) {
  // Three mails, so a hit is queued for the GUI thread, which the test never pumps before
  // destroying the searcher.
  const int64_t folder = AddTestFolder(*db, "Doomed", kInFolderKey);
  for (int i = 0; i < 3; ++i) AddTestMail(*db, {.folder = folder, .subject = "doomed " + std::to_string(i)});
  int hits = 0;
  bool ended = false;
  auto searcher = std::make_unique<TEMailSearcher>(gui, dtFind, findMails);
  searcher->OnFound = [&](const TSearchHit&) { ++hits; };
  searcher->OnEnded = [&](const TSearchSummary&) { ended = true; };
  TSearchCriteria c;
  c.StartFolder = folder;
  searcher->Start(c);
  // The first hit waits for the GUI thread, which does not pump.
  for (int i = 0; i < 60000 && gui.Pending() == 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_GT(gui.Pending(), 0u);
  // Destroying the searcher must return and close the connection. Pumping afterwards delivers
  // neither the queued hit nor an end.
  searcher.reset();
  EXPECT_FALSE(dtFind.Active());
  gui.Pump();
  EXPECT_EQ(hits, 0);
  EXPECT_FALSE(ended);
}

TEST_F(MailSearcherTest, FindsWhatItShouldWhileMailIsFiledConcurrently) {
  // Three nested folders. Mail i goes to folders[i % 3] and is a needle unless i % 3 is 0, so Busy
  // holds only hay and the 40 needles lie in the child and grandchild.
  const int64_t top = AddTestFolder(*db, "Busy", kInFolderKey);
  const int64_t child = AddTestFolder(*db, "Busy child", top);
  const int64_t grandchild = AddTestFolder(*db, "Busy grandchild", child);
  const int64_t folders[] = {top, child, grandchild};
  std::set<int64_t> before;
  for (int i = 0; i < 60; ++i) {
    const bool needle = i % 3 != 0;
    const int64_t key = AddTestMail(*db, {.folder = folders[i % 3],
                                          .subject = (needle ? "needle " : "hay ") + std::to_string(i),
                                          .body = std::string(3000, 'x')});
    if (needle) before.insert(key);
  }

  // Another thread files mail into the same folders on its own connection
  // for as long as the search runs.
  std::atomic<bool> stopFiling{false};
  std::atomic<int> filed{0};
  std::mutex filedMutex;
  std::set<int64_t> filedNeedles;
  // The filer writes on its own connection, alternating needle and hay subjects over the three
  // folders until told to stop. filedNeedles is guarded by filedMutex, and filed counts every
  // mail.
  std::jthread filer([&] {
    std::unique_ptr<TStoreDb> own = OpenStore();
    for (int i = 0; !stopFiling; ++i) {
      const bool needle = i % 2 == 0;
      const int64_t key = AddTestMail(*own, {.folder = folders[i % 3],
                                             .subject = (needle ? "late needle " : "late hay ") + std::to_string(i)});
      if (needle) {
        std::lock_guard lock(filedMutex);
        filedNeedles.insert(key);
      }
      ++filed;
    }
  });
  // The search starts only after at least one mail was filed, so filing overlaps the search.
  ASSERT_TRUE(gui.PumpUntil([&] { return filed > 0; }, 60s));

  TEMailSearcher searcher(gui, dtFind, findMails);
  std::multiset<int64_t> hits;
  std::optional<TSearchSummary> ended;
  searcher.OnFound = [&](const TSearchHit& h) { hits.insert(h.RecKey); };
  searcher.OnEnded = [&](const TSearchSummary& s) { ended = s; };
  TSearchCriteria c;
  c.StartFolder = top;
  c.WithSubFolders = true;
  c.FindText = "needle";
  c.InSubject = true;
  searcher.Start(c);
  WaitEnded(searcher);
  // Filing stops only after the search ends, and the thread is joined before its sets are read.
  stopFiling = true;
  filer.join();

  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->End, TSearchEnd::Completed) << ended->Error;
  EXPECT_EQ(ended->FoldersSearched, 3);
  // Every needle present before the search is found exactly once. A mail filed during the search
  // may or may not be found, but no hit may be hay or repeat.
  for (int64_t key : before) EXPECT_EQ(hits.count(key), 1u) << key;
  for (int64_t key : hits) {
    EXPECT_EQ(hits.count(key), 1u) << "reported twice: " << key;
    EXPECT_TRUE(before.count(key) || filedNeedles.count(key)) << "not a needle: " << key;
  }
}

TEST_F(MailSearcherTest, ADataThreadThatCannotOpenEndsTheSearchAsFailed) {
  // A second data thread that is never given a password provider, so it cannot open the store.
  TMDataThread noKeys(center, "DTFind2");
  noKeys.SetDirectory(tmp->Path());
  TMDataSet noKeysMails("TblFindEMail2");
  SetUpFindMailSet(noKeysMails, noKeys);
  TEMailSearcher searcher(gui, noKeys, noKeysMails);
  std::optional<TSearchSummary> ended;
  searcher.OnEnded = [&](const TSearchSummary& s) { ended = s; };
  // Empty criteria, so the failure can only come from opening, not from the search.
  searcher.Start({});
  WaitEnded(searcher);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->End, TSearchEnd::Failed);
  EXPECT_NE(ended->Error.find("No password provider"), std::string::npos) << ended->Error;
  // The thread is not left active after the failed open.
  EXPECT_FALSE(noKeys.Active());
}

TEST_F(MailSearcherTest, SearchesThroughTheDataModuleAndDropsMailDeletedThere) {
  // Searches through the full data module, using its own search thread and mail set; its main
  // thread files the mail.
  TIniFile ini(tmp->Path() + "/Velmor.ini");
  TCfgRR cfg(ini);
  TDBI dbi(center, gui, keys, cfg);
  // Open must report Opened; otherwise OpenError says why.
  ASSERT_EQ(dbi.Open(tmp->Path()), TDBI::TOpenResult::Opened) << dbi.OpenError();
  const int64_t folder = AddTestFolder(dbi.DTMain.Db(), "Module", 0);
  for (const char* subject : {"alpha", "beta", "gamma"}) AddTestMail(dbi.DTMain.Db(), {.folder = folder, .subject = subject});

  TSearchResults results;
  // The module's mail-deleted notice is forwarded to the results.
  dbi.OnMailDeleted = [&](int64_t key) { results.RemoveResult(key); };
  TEMailSearcher searcher(gui, dbi.DTFind, dbi.TblFindEMail);
  searcher.OnFound = [&](const TSearchHit& h) { results.AddResult(h); };
  TSearchCriteria c;
  c.StartFolder = folder;
  searcher.Start(c);
  WaitEnded(searcher);
  ASSERT_EQ(results.StatusText(), "3 found");
  EXPECT_FALSE(dbi.DTFind.Active());

  // The main window's list deletes one; the data module tells the results.
  const int64_t doomed = results.Rows().at(1).RecKey;
  // The main folder mail table is set to the folder and positioned on the middle hit before that
  // mail is deleted.
  dbi.TblFolEMail.SetFolder(folder);
  ASSERT_TRUE(dbi.TblFolEMail.Locate(doomed));
  dbi.TblFolEMail.Delete();
  // The GUI queue is pumped before the results are checked, where the deletion notice is expected
  // to have arrived.
  gui.Pump();
  EXPECT_EQ(results.StatusText(), "2 found");
  for (const TSearchHit& h : results.Rows()) EXPECT_NE(h.RecKey, doomed);
  dbi.Close();
}

}  // namespace
