// The analysis and repair of the store as one run: the eight steps of
// RepairSteps.h in their order, with the progress of the step and of the
// whole run, the log, cancel, and the store held exclusively throughout.
//
// A run:
//   1. lets the program give up the store (IStoreAccess::Release: background
//      work stopped through the stop flag, every connection closed);
//   2. logs "Analyze started at " and the date and time, takes the store
//      exclusively and runs the steps (a store that cannot be had alone ends
//      the run with kStoreInUseText);
//   3. however it ends (done, canceled or failed) logs "! Canceled by user"
//      when canceled, then "Analyze ended at ", reports both bars full,
//      releases the store and gives it back (IStoreAccess::Restore). A
//      cancel ends quietly; another error is raised after all of that.
//
// Threads: Run on one thread (TAnalysisWorker runs it on a worker); Cancel
// from any thread. OnProgress and OnLog are called on the running thread.
#pragma once

#include "maintenance/RepairFunctions.h"
#include "platform/GuiDispatcher.h"
#include "store/StoreAccess.h"
#include "store/Worker.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmor {

struct TAnalysisProgress {
  std::string Caption;  // "" once the run has ended
  int StepPercent = 0;
  int WholePercent = 0;
};

struct TAnalysisStepResult {
  std::string Caption;
  bool Ran = false;
  int64_t Findings = 0;  // records found wrong (and, when repairing, mended)
  double Seconds = 0;
};

struct TAnalysisResult {
  bool Canceled = false;
  bool Damaged = false;  // check-only: the file is damaged (the later steps were skipped)
  std::vector<TAnalysisStepResult> Steps;
  double Seconds = 0;
  int64_t Findings() const;
};

extern const char* const kAnalyzeStartedText;  // followed by the date and time
extern const char* const kAnalyzeEndedText;
extern const char* const kCanceledLogText;

class TAnalysis {
public:
  // access: null when nothing else of this process has the store open.
  TAnalysis(std::string dataDir, IStoreKeyProvider& keys, TRepairContext::TOptions options,
            IStoreAccess* access = nullptr);

  std::function<void(const TAnalysisProgress&)> OnProgress;  // called when a value changes
  std::function<void(const std::string&)> OnLog;

  // Runs the steps; see above. Returns how it ended unless it failed.
  TAnalysisResult Run();
  // The running step stops at its next progress report (if it may); asked
  // before Run, the run stops at its first report.
  void Cancel() { canceled_ = true; }

  // The log of the last run.
  const std::vector<std::string>& Log() const { return log_; }

private:
  void AddLog(const std::string& line);
  void Emit(const TAnalysisProgress& p);

  std::string dataDir_;
  IStoreKeyProvider& keys_;
  TRepairContext::TOptions options_;
  IStoreAccess* access_;
  std::atomic<bool> canceled_{false};
  bool canceledLogged_ = false;
  std::vector<std::string> log_;
  TAnalysisProgress last_{"-", -1, -1};
};

// The analysis on a background thread (TMWorker, no data thread): Start
// releases the store on the GUI thread and wakes the worker; progress and
// log lines are posted to the GUI thread; when the run has ended the store is
// restored and OnEnded told, on the GUI thread.
class TAnalysisWorker {
public:
  TAnalysisWorker(IGuiDispatcher& gui, std::string dataDir, IStoreKeyProvider& keys,
                  TRepairContext::TOptions options, IStoreAccess* access = nullptr);

  std::function<void(const TAnalysisProgress&)> OnProgress;
  std::function<void(const std::string&)> OnLog;
  // How the run ended: end.Error holds a failure (the result is then partial).
  std::function<void(const TMCycleEnd& end, const TAnalysisResult& result)> OnEnded;

  void Start();  // GUI thread
  void Cancel() { analysis_.Cancel(); }
  bool Busy() const { return worker_.Busy(); }
  void Wait(const std::function<void()>& processMessages) { worker_.Wait(processMessages); }

private:
  IStoreAccess* access_;
  TAnalysis analysis_;
  TAnalysisResult result_;
  TMWorker worker_;
};

}  // namespace velmor
