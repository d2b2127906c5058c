// The steps of the store analysis: TRepairFunctions is the base of each, with
// its progress (the step's own and its share of the whole run), its log
// lines and the cancel answer of its progress reports. The eight steps run in
// the order of kRepairStepCount on one TRepairContext, which holds the store
// exclusively for the whole run (see Analysis.h).
//
// A step opens its own connection in Prepare and closes it in Cleanup, so no
// connection of the analysis stays open between steps (step 1 replaces the
// store file when it has to salvage it).
//
// Check-only runs (TRepairContext::Repair false) find the same faults and log
// the same lines but write nothing; Findings() counts what a repair would
// change.
//
// Threads: a step and its context belong to the thread that runs them.
#pragma once

#include "platform/EVelmor.h"
#include "store/StoreDb.h"
#include "store/StoreLock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmor {

// The silent abort of a canceled step.
class ECanceledByUser : public EVelmor {
public:
  ECanceledByUser() : EVelmor("Canceled by user", "The analysis was stopped by the user.", "ReportProgress", "Analyze") {}
  const char* ClassName() const override { return "ECanceledByUser"; }
};

// What every step works on: the data directory, the key that reads the store
// and the exclusive hold on it.
class TRepairContext {
public:
  struct TOptions {
    bool Repair = true;       // false: find and log, write nothing
    bool VCardIsAtt = false;  // a vCard counts as an attachment (the configuration's option)
  };

  // Takes the store exclusively (EVelmor kStoreInUseText when another
  // connection has it open) and finds the key that reads it.
  TRepairContext(std::string dataDir, IStoreKeyProvider& keys, TOptions options);
  ~TRepairContext();
  TRepairContext(const TRepairContext&) = delete;
  TRepairContext& operator=(const TRepairContext&) = delete;

  const std::string& DataDir() const { return dataDir_; }
  const TOptions& Options() const { return options_; }
  // A connection to the store under the exclusive hold.
  std::unique_ptr<TStoreDb> Open() const;
  // True when the file cannot even be opened as it stands (it was cut
  // short, so it claims pages it no longer has): then only a salvage from
  // OpenSource can help.
  bool Unopenable() const { return !sourceDir_.empty(); }
  // What a salvage reads: the store itself, or for an unopenable file a copy
  // padded to its claimed size (the missing pages read as damaged).
  std::unique_ptr<TStoreDb> OpenSource() const;
  // The key that reads the store (for a salvaged copy keyed the same way).
  const std::string& Key() const { return key_; }
  const TStoreFileLock& Hold() const { return *hold_; }
  // After the store file was replaced: the hold on the new file.
  void ReplaceHold(std::unique_ptr<TStoreFileLock> hold) { hold_ = std::move(hold); }
  // Set by step 1 when the file is damaged and was not salvaged (check-only):
  // the later steps would read damaged pages and are skipped.
  bool Damaged = false;

private:
  std::string dataDir_;
  TOptions options_;
  std::string key_;
  std::unique_ptr<TStoreFileLock> hold_;
  std::string sourceDir_;  // the padded copy, when there is one
};

class TRepairFunctions {
public:
  // (percent of the step, weight, continue, caption); continue comes preset
  // to true, the handler sets it false to stop a cancelable step.
  using TProgressEvent = std::function<void(int percent, int weight, bool& doContinue, const std::string& caption)>;
  using TLogEvent = std::function<void(const std::string& text)>;

  TRepairFunctions(TRepairContext& context, std::string caption, int weight, bool cancelable);
  virtual ~TRepairFunctions() = default;
  TRepairFunctions(const TRepairFunctions&) = delete;
  TRepairFunctions& operator=(const TRepairFunctions&) = delete;

  int32_t Position = 0;
  int32_t Total = 1;
  const int Weight;
  const std::string Caption;
  const bool Cancelable;
  int32_t UnitSize = 1;
  int32_t ItemCount = 0;
  TProgressEvent OnProgress;
  TLogEvent OnLog;

  // Prepare, Process, then (however Process ended) the final progress report
  // and Cleanup, neither of which throws; an exception of Prepare or Process
  // then goes on to the caller (ECanceledByUser when the handler stopped it).
  void Run();
  void Advance(int32_t n = 1);
  // Raises ECanceledByUser when the handler answers continue = false and the
  // step is cancelable.
  void ReportProgress();
  void Log(const std::string& text);

  // Records this step found (and, when repairing, changed).
  int64_t Findings() const { return findings_; }

protected:
  virtual void Prepare() = 0;  // open the connection, count the items
  virtual void Process() = 0;
  virtual void Cleanup() = 0;  // close; must not throw
  void Found(int64_t n = 1) { findings_ += n; }
  bool Repairing() const { return context_.Options().Repair; }
  TRepairContext& context_;

private:
  bool Report();  // calls OnProgress; returns its continue answer
  int64_t findings_ = 0;
};

// Step captions, weights and log texts.
extern const char* const kNoStoreText;
extern const char* const kUnconnectedFolderText;      // %s folder name
extern const char* const kUnconnectedBinText;         // %s
extern const char* const kUnconnectedContactsText;    // %s
extern const char* const kUnconnectedRulesText;       // %s
extern const char* const kUnconnectedMailText;        // %d count
extern const char* const kMainBinKeptText;            // the main bin no longer empties itself
extern const char* const kSalvagedText;               // %lld rows kept, %lld lost, %s backup file
extern const char* const kDamagedText;                // check-only: the file is damaged
extern const char* const kIndexesRebuiltText;         // %s index names

constexpr int kRepairStepCount = 8;

// The eight steps in their order, on one context.
std::unique_ptr<TRepairFunctions> MakeRepairStep(int index, TRepairContext& context);

// Fills in one %s or %d (printf rules) of a log text.
std::string FormatLog(const char* text, const std::string& value);

}  // namespace velmor
