// The run around the steps: progress, log, cancel, the store held alone and
// given back, the worker, and velmorctl analyze.
#include "AnalysisFixture.h"

#include "platform/GuiDispatcher.h"
#include "store/StoreLock.h"

#include <thread>

namespace velmor::test {
namespace {

// The program's store access as a test sees it: one open connection, closed
// on Release and opened again on Restore.
class TConnectionAccess final : public IStoreAccess {
public:
  explicit TConnectionAccess(std::string dir) : dir_(std::move(dir)) { Open(); }
  void Release() override {
    calls.push_back("release");
    db.reset();
  }
  void Restore() override {
    calls.push_back("restore");
    Open();
  }
  std::unique_ptr<TStoreDb> db;
  std::vector<std::string> calls;

private:
  void Open() {
    TFixedKeyProvider keys(MakeStoreKey(""));
    db = std::make_unique<TStoreDb>(dir_, keys);
  }
  std::string dir_;
};

TEST_F(AnalysisTest, ProgressAndLogFollowTheSteps) {
  TFixedKeyProvider keys(Key());
  TConnectionAccess access(Dir());
  TAnalysis analysis(Dir(), keys, {}, &access);
  std::vector<TAnalysisProgress> seen;
  analysis.OnProgress = [&](const TAnalysisProgress& p) {
    // While the steps run the program has given the store up.
    EXPECT_EQ(access.db, nullptr);
    seen.push_back(p);
  };
  TAnalysisResult result = analysis.Run();
  EXPECT_EQ(access.calls, (std::vector<std::string>{"release", "restore"}));
  ASSERT_NE(access.db, nullptr);
  ASSERT_EQ(result.Steps.size(), 8u);
  for (const TAnalysisStepResult& s : result.Steps) EXPECT_TRUE(s.Ran) << s.Caption;
  // The whole bar only moves forward and ends full; each step reaches 100.
  int whole = 0;
  std::map<std::string, int> stepTop;
  for (const TAnalysisProgress& p : seen) {
    EXPECT_GE(p.WholePercent, whole);
    whole = p.WholePercent;
    if (!p.Caption.empty()) stepTop[p.Caption] = std::max(stepTop[p.Caption], p.StepPercent);
  }
  EXPECT_EQ(whole, 100);
  EXPECT_EQ(stepTop.size(), 8u);
  for (auto& [caption, top] : stepTop) EXPECT_EQ(top, 100) << caption;
  const std::vector<std::string>& log = analysis.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind(kAnalyzeStartedText, 0), 0u);
  EXPECT_EQ(log[1].rfind(kAnalyzeEndedText, 0), 0u);
}

// Canceling in step 4 stops there: the later steps do not run, the log ends
// with the cancel and the end lines, and the clean-up gives the store back.
TEST_F(AnalysisTest, ACancelStopsAtTheNextReportAndStillCleansUp) {
  Sql("UPDATE main.Support SET ParentKey = 999 WHERE RecKey = 1");  // step 2 mends this before the cancel
  TFixedKeyProvider keys(Key());
  TConnectionAccess access(Dir());
  TAnalysis analysis(Dir(), keys, {}, &access);
  analysis.OnProgress = [&](const TAnalysisProgress& p) {
    if (p.Caption == "Scanning for unconnected EMail" && p.StepPercent >= 20) analysis.Cancel();
  };
  TAnalysisResult result;
  ASSERT_NO_THROW(result = analysis.Run());
  EXPECT_TRUE(result.Canceled);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(result.Steps.size() > static_cast<size_t>(i) && result.Steps[i].Ran, i <= 3) << i;
  const std::vector<std::string>& log = analysis.Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2], kCanceledLogText);
  EXPECT_EQ(log.back().rfind(kAnalyzeEndedText, 0), 0u);
  EXPECT_EQ(access.calls, (std::vector<std::string>{"release", "restore"}));
  EXPECT_EQ(Int("SELECT ParentKey FROM main.Support WHERE RecKey = 1"), 0);
}

// Steps 1 and 8 cannot be stopped: a cancel asked during step 1 takes effect
// at the first report of step 2.
TEST_F(AnalysisTest, ACancelDuringTheStructureCheckWaitsForTheNextStep) {
  TFixedKeyProvider keys(Key());
  TAnalysis analysis(Dir(), keys, {});
  std::vector<std::string> captions;
  analysis.OnProgress = [&](const TAnalysisProgress& p) {
    if (!p.Caption.empty()) captions.push_back(p.Caption);
    if (p.Caption == "Analyzing structural integrity") analysis.Cancel();
  };
  TAnalysisResult result = analysis.Run();
  EXPECT_TRUE(result.Canceled);
  EXPECT_TRUE(result.Steps[0].Ran);
  EXPECT_EQ(captions.back(), "Analyzing folders");
  EXPECT_EQ(result.Steps.size(), 2u);
}

// A cancel that comes before the run has begun (the window's worker had not
// started yet) is not lost; the next run starts afresh.
TEST_F(AnalysisTest, ACancelBeforeTheRunBeginsStopsItAndIsThenForgotten) {
  TFixedKeyProvider keys(Key());
  TAnalysis analysis(Dir(), keys, {});
  analysis.Cancel();
  TAnalysisResult result = analysis.Run();
  EXPECT_TRUE(result.Canceled);
  EXPECT_LE(result.Steps.size(), 2u);
  EXPECT_EQ(analysis.Log()[analysis.Log().size() - 2], kCanceledLogText);
  result = analysis.Run();
  EXPECT_FALSE(result.Canceled);
  EXPECT_EQ(result.Steps.size(), 8u);
}

TEST_F(AnalysisTest, AStoreOpenElsewhereIsNotAnalyzed) {
  std::unique_ptr<TStoreDb> other = Open();
  TFixedKeyProvider keys(Key());
  TAnalysis analysis(Dir(), keys, {});
  try {
    analysis.Run();
    FAIL() << "the analysis ran while another connection had the store";
  } catch (const EVelmor& e) {
    EXPECT_STREQ(e.what(), kStoreInUseText);
  }
  EXPECT_EQ(analysis.Log().back().rfind(kAnalyzeEndedText, 0), 0u);
  // Nobody is locked out afterwards.
  other.reset();
  EXPECT_NE(Open(), nullptr);
}

TEST_F(AnalysisTest, AMissingStoreEndsTheRunWithItsMessage) {
  TTempDir empty;
  TFixedKeyProvider keys(Key());
  TAnalysis analysis(empty.Path(), keys, {});
  try {
    analysis.Run();
    FAIL();
  } catch (const EVelmor& e) {
    EXPECT_STREQ(e.what(), kNoStoreText);
  }
  EXPECT_EQ(analysis.Log().size(), 2u);
}

TEST_F(AnalysisTest, TheWorkerRunsOffTheGuiThreadAndReportsOnIt) {
  TQueueDispatcher gui;
  TFixedKeyProvider keys(Key());
  TConnectionAccess access(Dir());
  TAnalysisWorker worker(gui, Dir(), keys, {}, &access);
  const std::thread::id guiThread = std::this_thread::get_id();
  int lastWhole = -1;
  std::vector<std::string> log;
  bool ended = false;
  worker.OnProgress = [&](const TAnalysisProgress& p) {
    EXPECT_EQ(std::this_thread::get_id(), guiThread);
    lastWhole = p.WholePercent;
  };
  worker.OnLog = [&](const std::string& line) { log.push_back(line); };
  worker.OnEnded = [&](const TMCycleEnd& end, const TAnalysisResult& result) {
    EXPECT_FALSE(end.Failed()) << end.ErrorText;
    EXPECT_EQ(result.Steps.size(), 8u);
    EXPECT_NE(access.db, nullptr);  // given back before the end is told
    ended = true;
  };
  worker.Start();
  EXPECT_EQ(access.db, nullptr);
  ASSERT_TRUE(gui.PumpUntil([&] { return ended; }, std::chrono::seconds(300)));
  gui.Pump();
  EXPECT_EQ(lastWhole, 100);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(access.calls, (std::vector<std::string>{"release", "restore"}));
}

TEST_F(AnalysisTest, VelmorctlAnalyzeExitsZeroWhenSoundOrRepaired) {
  Sql("UPDATE main.Support SET Integer0 = 5 WHERE RecKey = 1");
  TRunResult check = RunVelmorctl({"--data", Dir(), "analyze"});
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_NE(check.out.find("The store has faults."), std::string::npos) << check.out;
  TRunResult repair = RunVelmorctl({"--data", Dir(), "analyze", "--repair", "--json"});
  EXPECT_EQ(repair.status, 0) << repair.err;
  EXPECT_NE(repair.out.find("\"repaired\": true"), std::string::npos) << repair.out;
  EXPECT_NE(repair.out.find("\"Analyzing EMail\", \"ran\": true, \"findings\": 1"), std::string::npos) << repair.out;
  EXPECT_NE(repair.err.find("Optimizing internal structures: 100%"), std::string::npos) << repair.err;
  TRunResult again = RunVelmorctl({"--data", Dir(), "analyze"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("The store is sound."), std::string::npos) << again.out;
}

}  // namespace
}  // namespace velmor::test
