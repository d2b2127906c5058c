// TMWorker: cycles on the worker's own thread and data thread, their GUI
// calls and end reports on the GUI thread, stop, failures and destruction.
#include "store/Worker.h"

#include "store/DataThread.h"
#include "store/StoreDb.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace velmor;
using namespace velmor::test;
using namespace std::chrono_literals;

namespace {

class WorkerTest : public ::testing::Test {
protected:
  // One store for the suite: the workers only read it.
  static void SetUpTestSuite() {
    tmp = new TTempDir;
    TFixedKeyProvider create(MakeStoreKey(""));
    CreateStoreTables(tmp->Path(), create);
    TStoreDb db(tmp->Path(), create);
    CreateSystemRecords(db);
  }
  static void TearDownTestSuite() {
    delete tmp;
    tmp = nullptr;
  }

  void SetUp() override {
    data.SetDirectory(tmp->Path());
    data.SetPasswordProvider(&keys);
  }

  // What the GUI thread's message loop does while Wait and Stop wait.
  void Pump() { gui.PumpUntil([] { return false; }, 5ms); }
  std::function<void()> Pumping() {
    return [this] { Pump(); };
  }

  // Sleeps (without pumping) until pred holds; false after a minute.
  static bool SleepUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 60000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return pred();
  }

  // The store is readable through the data thread, which only the worker's
  // cycle may have active.
  void ExpectStoreOpen() {
    EXPECT_TRUE(data.Active());
    EXPECT_NE(std::this_thread::get_id(), guiThread);
    EXPECT_TRUE(data.FolderTable().Locate(kInFolderKey));
  }

  static inline TTempDir* tmp = nullptr;
  TQueueDispatcher gui;
  const std::thread::id guiThread = std::this_thread::get_id();
  TMDataCenter center{gui};
  TFixedKeyProvider keys{MakeStoreKey("")};
  TMDataThread data{center, "DTWork"};
};

TEST_F(WorkerTest, ProgressResultsAndTheEndReachTheGuiThreadInOrder) {
  std::vector<std::string> seen;
  auto onGui = [&](std::string what) {
    EXPECT_EQ(std::this_thread::get_id(), guiThread);
    seen.push_back(std::move(what));
  };
  int cycles = 0;
  TMWorker worker(gui, &data, "Test", [&](TMWorker& w) {
    ++cycles;
    ExpectStoreOpen();
    for (int i = 0; i < 6; ++i) {
      if (i % 2 == 0)
        w.Post([&, i] { onGui("progress " + std::to_string(i)); });
      else
        w.RunInGui([&, i] { onGui("result " + std::to_string(i)); });
    }
    w.Post([&] { onGui("last progress"); });
  });
  worker.OnCycleEnded = [&](const TMCycleEnd& end) {
    EXPECT_FALSE(end.Failed()) << end.ErrorText;
    EXPECT_FALSE(end.Canceled);
    EXPECT_FALSE(data.Active());  // closed before the end is reported
    EXPECT_TRUE(worker.Busy());   // and busy until the report has run
    onGui("end");
  };
  const std::vector<std::string> oneCycle = {"progress 0", "result 1", "progress 2", "result 3",
                                             "progress 4", "result 5", "last progress", "end"};
  for (int run = 1; run <= 2; ++run) {  // the same worker runs again
    seen.clear();
    worker.Wake();
    EXPECT_TRUE(worker.Busy());
    worker.Wait(Pumping());
    EXPECT_EQ(cycles, run);
    EXPECT_EQ(seen, oneCycle);
    EXPECT_FALSE(data.Active());
    EXPECT_EQ(gui.Pending(), 0u);
  }
}

TEST_F(WorkerTest, AWakeDuringACycleRunsAnotherAndCancelWhileIdleIsIgnored) {
  // A long-lived worker: each cycle drains a job channel of its subsystem.
  std::mutex jobsMutex;
  std::deque<int> jobs;
  auto push = [&](int job) {
    std::lock_guard lock(jobsMutex);
    jobs.push_back(job);
  };
  std::vector<int> done;
  int cycles = 0;
  TMWorker worker(gui, &data, "Jobs", [&](TMWorker& w) {
    ++cycles;
    EXPECT_FALSE(w.StopRequested());
    for (;;) {
      std::optional<int> job;
      {
        std::lock_guard lock(jobsMutex);
        if (jobs.empty()) return;
        job = jobs.front();
        jobs.pop_front();
      }
      w.RunInGui([&] { done.push_back(*job); });
    }
  });
  bool queuedLate = false;
  worker.OnCycleEnded = [&](const TMCycleEnd&) {
    // The cycle has drained the channel and is about to sleep: a job queued
    // now must still run.
    if (queuedLate) return;
    queuedLate = true;
    push(3);
    worker.Wake();
  };
  worker.Cancel();  // idle: no effect on the next cycle
  push(1);
  push(2);
  worker.Wake();
  worker.Wait(Pumping());
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(cycles, 2);
  EXPECT_FALSE(data.Active());
}

TEST_F(WorkerTest, StopWhileTheWorkerWaitsInASynchronousGuiCallDoesNotDeadlock) {
  int calls = 0;
  TMWorker worker(gui, &data, "Endless", [&](TMWorker& w) {
    while (!w.StopRequested()) w.RunInGui([&] { ++calls; });
  });
  std::optional<TMCycleEnd> ended;
  worker.OnCycleEnded = [&](const TMCycleEnd& end) { ended = end; };
  worker.Wake();
  // The worker is blocked in its first GUI call: nobody has pumped yet.
  ASSERT_TRUE(SleepUntil([&] { return gui.Pending() > 0; }));
  worker.Stop(Pumping());
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->Canceled);
  EXPECT_FALSE(ended->Failed()) << ended->ErrorText;
  EXPECT_GE(calls, 1);
  EXPECT_FALSE(data.Active());
  EXPECT_FALSE(worker.StopRequested());  // lowered for the next cycle

  // Waiting for the worker from inside its own GUI call could never end.
  TMWorker selfWaiting(gui, nullptr, "SelfWaiting", [&](TMWorker& w) {
    w.RunInGui([&] { EXPECT_THROW(w.Wait(Pumping()), std::logic_error); });
  });
  selfWaiting.Wake();
  selfWaiting.Wait(Pumping());
}

TEST_F(WorkerTest, AFailureIsReportedWithItsTextAndTheWorkerRunsAgain) {
  struct TCase {
    const char* name;
    std::function<void(TMWorker&)> work;
    std::string text;
  };
  const std::vector<TCase> cases = {
      {"program error", [](TMWorker&) { throw ESupportFolderNotFound("ReadFolders", "Tester"); },
       "Database is damaged"},
      {"library error", [](TMWorker&) { throw std::runtime_error("disk full"); }, "disk full"},
      {"error of a GUI call",
       [](TMWorker& w) { w.RunInGui([] { throw std::runtime_error("prompt failed"); }); }, "prompt failed"},
      {"not a std::exception", [](TMWorker&) { throw 42; }, "Unknown exception"},
      {"data thread cannot open", nullptr, "No password provider"},
  };
  const TCase* current = nullptr;
  bool worked = false;
  TMWorker worker(gui, &data, "Failing", [&](TMWorker& w) {
    ExpectStoreOpen();
    if (current) current->work(w);
    worked = true;
  });
  std::vector<TMCycleEnd> ends;
  worker.OnCycleEnded = [&](const TMCycleEnd& end) {
    EXPECT_FALSE(data.Active());
    ends.push_back(end);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    if (!c.work) data.SetPasswordProvider(nullptr);
    ends.clear();
    worker.Wake();
    worker.Wait(Pumping());
    data.SetPasswordProvider(&keys);
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_TRUE(ends[0].Failed());
    EXPECT_EQ(ends[0].ErrorText, c.text);
    EXPECT_FALSE(data.Active());

    // The worker lives on: the next cycle runs and succeeds.
    current = nullptr;
    worked = false;
    ends.clear();
    worker.Wake();
    worker.Wait(Pumping());
    EXPECT_TRUE(worked);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].Failed()) << ends[0].ErrorText;
  }

  // The report keeps the exception itself, with every field it carries.
  current = &cases[0];
  ends.clear();
  worker.Wake();
  worker.Wait(Pumping());
  ASSERT_EQ(ends.size(), 1u);
  try {
    std::rethrow_exception(ends[0].Error);
  } catch (const EVelmor& e) {
    EXPECT_STREQ(e.ClassName(), "ESupportFolderNotFound");
    EXPECT_EQ(e.Method(), "ReadFolders");
    EXPECT_EQ(e.Raiser(), "Tester");
  }
}

TEST_F(WorkerTest, AFailureNobodyTakesIsRethrownOnTheGuiThread) {
  std::vector<std::string> rethrown;
  auto pumpCatching = [&] {
    try {
      Pump();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::this_thread::get_id(), guiThread);
      rethrown.push_back(e.what());
    }
  };
  {
    TMWorker noHandler(gui, &data, "NoHandler", [](TMWorker&) { throw std::runtime_error("nobody listens"); });
    noHandler.Wake();
    noHandler.Wait(pumpCatching);
  }
  {
    TMWorker failingHandler(gui, &data, "FailingHandler", [](TMWorker&) {});
    failingHandler.OnCycleEnded = [](const TMCycleEnd&) { throw std::runtime_error("the handler failed"); };
    failingHandler.Wake();
    failingHandler.Wait(pumpCatching);
  }
  pumpCatching();
  EXPECT_EQ(rethrown, (std::vector<std::string>{"nobody listens", "the handler failed"}));
}

TEST_F(WorkerTest, DestructionWhileRunningIsSafe) {
  struct TCase {
    const char* name;
    // The cycle; it signals `started` once it is under way.
    std::function<void(TMWorker&, std::atomic<bool>& started, int& guiTasks)> work;
    std::optional<std::string> posted;  // the failure that still reaches the GUI
  };
  const std::vector<TCase> cases = {
      {"waiting in a GUI call that is never served",
       [](TMWorker& w, std::atomic<bool>& started, int& guiTasks) {
         started = true;
         try {
           w.RunInGui([&] { ++guiTasks; });
         } catch (const EWorkerStopped&) {
           return;  // released by the destructor
         }
         ADD_FAILURE() << "the GUI call returned";
       },
       std::nullopt},
      {"posting progress until stopped",
       [](TMWorker& w, std::atomic<bool>& started, int& guiTasks) {
         while (!w.StopRequested()) {
           w.Post([&] { ++guiTasks; });
           started = true;
           std::this_thread::sleep_for(1ms);
         }
       },
       std::nullopt},
      {"failing after the stop",
       [](TMWorker& w, std::atomic<bool>& started, int&) {
         started = true;
         while (!w.StopRequested()) std::this_thread::sleep_for(1ms);
         throw std::runtime_error("late failure");
       },
       "late failure"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> started{false};
    int guiTasks = 0;
    bool reported = false;
    auto worker = std::make_unique<TMWorker>(gui, &data, "Doomed",
                                             [&](TMWorker& w) { c.work(w, started, guiTasks); });
    worker->OnCycleEnded = [&](const TMCycleEnd&) { reported = true; };
    worker->Wake();
    ASSERT_TRUE(SleepUntil([&] { return started.load(); }));
    worker.reset();  // never pumped: the GUI thread is here, not in its loop
    EXPECT_FALSE(data.Active());

    // What the worker queued before it went does nothing now.
    std::optional<std::string> rethrown;
    try {
      gui.Pump();
    } catch (const std::runtime_error& e) {
      rethrown = e.what();
    }
    EXPECT_EQ(guiTasks, 0);
    EXPECT_FALSE(reported);
    EXPECT_EQ(rethrown, c.posted);
    EXPECT_EQ(gui.Pending(), 0u);
  }
}

}  // namespace

// A failure while a data thread closes is reported, and the connection is
// released all the same, so the next cycle (perhaps on another thread) opens
// a fresh one instead of reusing one opened elsewhere.
TEST_F(WorkerTest, ADataThreadThatFailsToCloseStillReleasesItsConnection) {
  data.OnCloseTables = [](TMDataThread&) { throw EVelmor("Closing failed", "", "test"); };
  data.SetActive(true);
  EXPECT_THROW(data.SetActive(false), EVelmor);
  EXPECT_FALSE(data.Active());
  data.OnCloseTables = nullptr;
  std::thread other([&] {
    data.SetActive(true);
    EXPECT_TRUE(data.FolderTable().Locate(kInFolderKey));
    data.SetActive(false);
  });
  other.join();
}
