// The data module: opening, background data threads on their own OS
// threads, and two threads changing one folder at the same time.
#include "DbiFixture.h"

#include "app/StorePassword.h"
#include "store/FieldNames.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace velmor::test {
namespace {

class DbiTest : public DbiFixture {};

TEST_F(DbiTest, CancelledPasswordEndsOpeningQuietly) {
  TKeyListProvider wrong({MakeStoreKey("not the password")}, [] { return std::optional<std::string>(); });
  TDBI other(center, gui, wrong, cfg);
  EXPECT_EQ(other.Open(Dir()), TDBI::TOpenResult::Cancelled);
  EXPECT_FALSE(other.IsOpen());
  EXPECT_FALSE(other.DTMain.Active());
}

// The password is asked once, on the GUI thread; a background data thread
// then opens with the remembered password without asking again.
TEST_F(DbiTest, PasswordIsAskedOnceThroughTheGuiThread) {
  TTempDir other;
  const std::string dir = other.Path() + "/data";
  {
    TFixedKeyProvider create(MakeStoreKey("pw"));
    CreateStoreTables(dir, create);
    TStoreDb db(dir, create);
    CreateSystemRecords(db);
  }
  TStorePasswordSource source;
  std::vector<std::thread::id> askedOn;
  InstallPasswordAsker(source, gui, [&]() -> std::optional<std::string> {
    askedOn.push_back(std::this_thread::get_id());
    return "pw";
  });
  TMDataCenter otherCenter(gui);
  TDBI locked(otherCenter, gui, source, cfg);
  ASSERT_EQ(locked.Open(dir), TDBI::TOpenResult::Opened);
  std::thread worker([&] {
    locked.DTAnalyzer.SetActive(true);
    locked.DTAnalyzer.SetActive(false);
  });
  worker.join();
  ASSERT_EQ(askedOn.size(), 1u);
  EXPECT_EQ(askedOn[0], std::this_thread::get_id());
}

TEST_F(DbiTest, MailStoredByTheAnalyzerThreadReachesTheMainList) {
  const int64_t f = CreateMailFolder(dbi->DTMain.Db(), "Inbox 2", kInFolderKey);
  dbi->TblLstEMail.SetFolder(f);
  struct TLink : IMDataLink {
    std::vector<TMDNotifyRec> seen;
    void DataNotify(const TMDNotifyRec& r) override { seen.push_back(r); }
  } link;
  dbi->TblLstEMail.AddLink(&link);
  std::atomic<int64_t> stored{0};
  std::thread analyzer([&] {
    dbi->DTAnalyzer.SetActive(true);  // on its own OS thread
    TMFolderTree& save = dbi->TblAnalyzerSave;
    save.SetFolder(f);
    save.Insert();
    save.FieldByName(fld::Subject).SetAsString("from the analyzer");
    save.FieldByName(fld::Unread).SetAsBoolean(true);
    save.Post();
    stored = save.GetRecKey();
    dbi->DTAnalyzer.SetActive(false);
  });
  analyzer.join();
  EXPECT_FALSE(dbi->DTAnalyzer.Active());
  gui.Pump();
  ASSERT_FALSE(link.seen.empty());
  EXPECT_EQ(link.seen[0].kind, TMDNotifyKind::mnkInserted);
  EXPECT_EQ(link.seen[0].recKey, stored.load());
  ASSERT_TRUE(dbi->TblLstEMail.Locate(stored));
  EXPECT_EQ(dbi->TblLstEMail.FieldByName(fld::Subject).AsString(), "from the analyzer");
  EXPECT_EQ(StoredFolderCounters(dbi->DTMain.Db())[f].own, 1);
  dbi->TblLstEMail.RemoveLink(&link);
}

// The GUI thread (DTMain) and the analyzer (DTAnalyzer) change the same
// folders for a while. Afterwards no write of either is lost, and the
// counters equal a recount. VELMOR_STRESS_SECONDS sets the duration.
TEST_F(DbiTest, TwoThreadsChangingOneFolderLoseNothing) {
  const char* env = std::getenv("VELMOR_STRESS_SECONDS");
  const double seconds = env ? std::atof(env) : 3.0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const int64_t f = CreateMailFolder(dbi->DTMain.Db(), "F", kInFolderKey);
  const int64_t g = CreateMailFolder(dbi->DTMain.Db(), "G", f);
  // The shared mail both threads edit: the analyzer owns CC and Draft, the
  // GUI owns BCC and Unsend.
  const int64_t shared = AddMail(f, "shared", true);
  gui.Pump();

  std::atomic<int> engineErrors{0};
  struct TLast {
    int counter = 0;
    bool flag = false;
  };
  auto work = [&](TMFolderTree& set, TMDataTree* finder, uint32_t seed, const char* field, const char* flag,
                  bool gui_thread, TLast& last, std::atomic<int>& ops) {
    std::mt19937 rng(seed);
    std::vector<int64_t> mine;
    // Each thread also does a minimum of operations, so a loaded machine
    // (a slow connection open) cannot leave one side without work.
    while (std::chrono::steady_clock::now() < deadline || ops.load() < 50) {
      try {
        const int op = static_cast<int>(rng() % 6);
        set.SetFolder(rng() % 2 ? f : g);
        if (op == 0 || mine.empty()) {
          set.Insert();
          set.FieldByName(fld::Subject).SetAsString("m");
          set.FieldByName(fld::Unread).SetAsBoolean(rng() % 2);
          set.Post();
          mine.push_back(set.GetRecKey());
        } else if (op == 1) {
          TMDataSet& s = finder ? static_cast<TMDataSet&>(*finder) : set;
          if (s.Locate(shared)) {
            s.Edit();
            s.FieldByName(field).SetAsString(std::to_string(last.counter + 1));
            s.FieldByName(flag).SetAsBoolean(!last.flag);
            s.FieldByName(fld::Unread).SetAsBoolean(rng() % 2);
            s.Post();
            ++last.counter;
            last.flag = !last.flag;
          }
        } else if (finder && finder->Locate(mine[rng() % mine.size()])) {
          if (op == 2) {
            finder->Edit();
            finder->FieldByName(fld::Unread).SetAsBoolean(!finder->FieldByName(fld::Unread).AsBoolean());
            finder->Post();
          } else if (op == 3) {
            finder->MoveToFolder(rng() % 2 ? f : g);
          } else if (op == 4 && finder->GetRecKey() != shared) {
            finder->Delete();
          }
        }
        ++ops;
      } catch (const EStoreError& e) {
        // A record the other thread deleted meanwhile; an engine error (a
        // busy timeout, a lock) is a failure.
        if (e.EngineCode() != 0) ++engineErrors;
        set.Cancel();
        if (finder) finder->Cancel();
      }
      if (gui_thread) gui.Pump();
    }
  };

  TLast guiLast, workerLast;
  std::atomic<int> guiOps{0}, workerOps{0};
  std::thread worker([&] {
    dbi->DTAnalyzer.SetActive(true);
    // The analyzer's folder tree finds its own mail; TblAnalyzerEMail is flat.
    TMDataTree finder("workerFinder");
    finder.SetDataThread(&dbi->DTAnalyzer);
    finder.SetRecType(rtMail);
    finder.SetHasUnreadStatus(true);
    finder.SetFieldDeclaration(DeclareMailFields);
    finder.SetActive(true);
    work(dbi->TblAnalyzerSave, &finder, 7, "CC", "Draft", false, workerLast, workerOps);
    finder.SetActive(false);
    finder.SetDataThread(nullptr);
    dbi->DTAnalyzer.SetActive(false);
  });
  work(dbi->TblFolEMail, &dbi->TblEMail, 11, "BCC", "Unsend", true, guiLast, guiOps);
  worker.join();
  gui.Pump();

  EXPECT_EQ(engineErrors.load(), 0);
  EXPECT_GT(guiOps.load(), 0);
  std::printf("stress: %d GUI and %d analyzer operations\n", guiOps.load(), workerOps.load());
  EXPECT_GT(workerOps.load(), 0);
  ASSERT_TRUE(dbi->TblEMail.Locate(shared));
  EXPECT_EQ(dbi->TblEMail.FieldByName(fld::CC).AsString(), workerLast.counter ? std::to_string(workerLast.counter) : "");
  EXPECT_EQ(dbi->TblEMail.FieldByName(fld::BCC).AsString(), guiLast.counter ? std::to_string(guiLast.counter) : "");
  EXPECT_EQ(dbi->TblEMail.FieldByName(fld::Draft).AsBoolean(), workerLast.flag);
  EXPECT_EQ(dbi->TblEMail.FieldByName(fld::Unsend).AsBoolean(), guiLast.flag);
  EXPECT_EQ(StoredFolderCounters(dbi->DTMain.Db()), CountFolderUnread(dbi->DTMain.Db()));
}

}  // namespace
}  // namespace velmor::test
