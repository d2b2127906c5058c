/*
 * Runs the analysis steps as one pass. TAnalysis::Run builds a repair context, creates each step
 * in turn and feeds the step's progress and log callbacks into its own log and progress; repeated
 * progress values are not reported. It records findings and seconds for each step and then runs
 * one clean-up however the run ended, rethrowing a failure only afterwards. Cancel sets an atomic
 * flag, which the progress callback turns into doContinue = false. TAnalysisWorker runs Run on a
 * TMWorker thread, posts its reports to the GUI thread, and releases and restores the store around
 * the run itself.
 */
#include "maintenance/Analysis.h"

#include "platform/DateTime.h"

#include <chrono>
#include <cstdio>

namespace velmor {

const char* const kAnalyzeStartedText = "Analyze started at ";
const char* const kAnalyzeEndedText = "Analyze ended at ";
const char* const kCanceledLogText = "! Canceled by user";

namespace {

std::string NowText() {
  const TDateParts p = DecodeDateTime(Now());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return buf;
}

// A steady clock keeps durations unaffected by changes to the wall clock.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// ---- the run

int64_t TAnalysisResult::Findings() const {
  // Steps that were skipped carry 0, so they add nothing.
  int64_t n = 0;
  for (const TAnalysisStepResult& s : Steps) n += s.Findings;
  return n;
}

TAnalysis::TAnalysis(std::string dataDir, IStoreKeyProvider& keys, TRepairContext::TOptions options,
                     IStoreAccess* access)
    : dataDir_(std::move(dataDir)), keys_(keys), options_(options), access_(access) {}

void TAnalysis::AddLog(const std::string& line) {
  log_.push_back(line);
  if (OnLog) OnLog(line);
}

void TAnalysis::Emit(const TAnalysisProgress& p) {
  // A report identical to the last one is dropped, so a step repeating the same percent does not
  // flood OnProgress.
  if (p.Caption == last_.Caption && p.StepPercent == last_.StepPercent && p.WholePercent == last_.WholePercent) return;
  last_ = p;
  if (OnProgress) OnProgress(p);
}

TAnalysisResult TAnalysis::Run() {
  const auto start = std::chrono::steady_clock::now();
  // A cancel asked before the run began (the worker had not started yet)
  // counts: the run stops at its first report. The flag is cleared when the
  // run ends.
  canceledLogged_ = false;
  log_.clear();
  // Percent -1 never occurs, so the run's first Emit is never suppressed.
  last_ = {"-", -1, -1};
  TAnalysisResult result;
  std::exception_ptr failure;
  bool released = false;
  try {
    if (access_) {
      // released is set only after Release returns, so a throwing Release is not followed by a
      // Restore.
      access_->Release();
      released = true;
    }
    AddLog(kAnalyzeStartedText + NowText());
    Emit({"", 0, 0});
    TRepairContext context(dataDir_, keys_, options_);
    int whole = 0;
    for (int i = 0; i < kRepairStepCount; ++i) {
      std::unique_ptr<TRepairFunctions> step = MakeRepairStep(i, context);
      // A record is added even for a skipped step, so Steps has one entry per step, with Ran false
      // when skipped.
      TAnalysisStepResult& record = result.Steps.emplace_back();
      record.Caption = step->Caption;
      // Damaged is set by an earlier step of this run.
      if (context.Damaged) continue;  // check-only on a damaged file: nothing more can be read safely
      const int base = whole;
      Emit({step->Caption, 0, whole});  // "Current task" shows before the step's first unit is done
      step->OnProgress = [&](int percent, int weight, bool& doContinue, const std::string& caption) {
        // E.g. base 30, weight 20, step at 50% gives whole 40.
        whole = base + percent * weight / 100;
        Emit({caption, percent, whole});
        // The cancel line is logged once, at the first report that sees the flag.
        if (canceled_ && !canceledLogged_) {
          canceledLogged_ = true;
          AddLog(kCanceledLogText);
        }
        doContinue = !canceled_;
      };
      step->OnLog = [this](const std::string& text) { AddLog(text); };
      const auto stepStart = std::chrono::steady_clock::now();
      record.Ran = true;
      try {
        step->Run();
      } catch (...) {
        // Findings and time so far are kept before the exception leaves, so a failed or canceled
        // step still shows them.
        record.Findings = step->Findings();
        record.Seconds = SecondsSince(stepStart);
        throw;
      }
      record.Findings = step->Findings();
      record.Seconds = SecondsSince(stepStart);
      // Snaps to the step's full weight; e.g. weight 15 reported at 99% gives 14, and the snap
      // restores 15.
      whole = base + step->Weight;
    }
    // Reached only when every step returned normally.
    result.Damaged = context.Damaged;
  } catch (const ECanceledByUser&) {
    // A step stopped by cancel ends the run quietly.
    result.Canceled = true;
  } catch (...) {
    failure = std::current_exception();  // raised again after the clean-up
  }
  // The clean-up: always, and nothing here may throw past it.
  if (canceled_ && !canceledLogged_) AddLog(kCanceledLogText);
  result.Canceled = result.Canceled || canceled_;
  canceled_ = false;
  AddLog(kAnalyzeEndedText + NowText());
  Emit({"", 100, 100});
  if (released) {
    try {
      access_->Restore();
    } catch (...) {
      // A failure of the run itself takes precedence over one from Restore.
      if (!failure) failure = std::current_exception();  // the first failure is the one reported
    }
  }
  result.Seconds = SecondsSince(start);
  if (failure) std::rethrow_exception(failure);
  return result;
}

// ---- on a worker

TAnalysisWorker::TAnalysisWorker(IGuiDispatcher& gui, std::string dataDir, IStoreKeyProvider& keys,
                                 TRepairContext::TOptions options, IStoreAccess* access)
    : access_(access),
      analysis_(std::move(dataDir), keys, options),
      worker_(gui, nullptr, "Analyze", [this](TMWorker& w) {
        // analysis_ is declared before worker_, so it is constructed when this body is handed
        // over. Each report is copied into the post, since the worker thread may change the
        // original.
        analysis_.OnProgress = [this, &w](const TAnalysisProgress& p) {
          w.Post([this, p] {
            if (OnProgress) OnProgress(p);
          });
        };
        analysis_.OnLog = [this, &w](const std::string& line) {
          w.Post([this, line] {
            if (OnLog) OnLog(line);
          });
        };
        // Runs on the worker thread. This TAnalysis was given no access, so the release and
        // restore happen in Start and OnCycleEnded.
        result_ = analysis_.Run();
      }) {
  // Restore runs here for every run; its std::exception becomes the reported error only when the
  // run itself did not fail.
  worker_.OnCycleEnded = [this](const TMCycleEnd& end) {
    TMCycleEnd reported = end;
    if (access_) {
      try {
        access_->Restore();
      } catch (const std::exception& e) {
        if (!reported.Error) {
          reported.Error = std::current_exception();
          reported.ErrorText = e.what();
        }
      }
    }
    if (OnEnded) OnEnded(reported, result_);
  };
}

void TAnalysisWorker::Start() {
  // Clears the previous result before the store is given up and the worker is woken.
  result_ = {};
  if (access_) access_->Release();
  worker_.Wake();
}

}  // namespace velmor
