// TImportWorker: one import run of a mailbox importer off the GUI thread.
// The run creates the chosen folders (CreateStoreFolders) and imports their
// mail (ImportFolders) on a background worker through the data module's
// analyzer data thread (DTAnalyzer), so the window that started it stays
// responsive. The analyzer's thread is free then: whoever starts an import
// has stopped communication and waited until the transmitter and the mail
// analyzer are idle, and keeps communication stopped until the run ended.
//
// Progress is not pushed per message: the run writes it into atomics that
// the window reads as often as it likes (Progress, Status), so a fast import
// never floods the GUI thread with tasks.
//
// Stopping: Cancel raises the worker's stop flag, which the importer polls
// between messages and between folders; every message stored so far stays,
// each message all or nothing.
//
// Threads: constructor, destructor, Start, Stop: GUI thread; Cancel, Busy,
// Progress, Status: any thread; OnEnded: GUI thread. The importer and the
// tree given to Start belong to the run until OnEnded has been called.
#pragma once

#include "import/MailImporter.h"
#include "store/Worker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace velmor {

class TDBI;

// What the window shows of a running import.
struct TImportProgress {
  int folders = 0;           // checked folders to import (after the folders were created)
  uint64_t foldersDone = 0;  // folders imported
  uint64_t current = 0;      // position within the current folder's file
  uint64_t currentTotal = 0; // its size (0 while unknown)
};

class TImportWorker {
public:
  struct TRun {
    TMailImporter* importer = nullptr;
    TImpFolderTree* tree = nullptr;
    bool intoIn = true;
    std::string newFolderName;  // the folder made inside target when !intoIn
    int64_t target = 1;         // the mail folder that stands for "In"
    bool tryThread = true;
  };

  explicit TImportWorker(TDBI& dbi);
  ~TImportWorker();
  TImportWorker(const TImportWorker&) = delete;
  TImportWorker& operator=(const TImportWorker&) = delete;

  // The run has ended however it ended: end.Failed() for an error of the
  // files or the store (what was stored stays), result with what each folder
  // received, result.stopped when Cancel stopped it.
  std::function<void(const TMCycleEnd& end, const TImportResult& result)> OnEnded;

  // Starts a run. std::logic_error while one runs.
  void Start(const TRun& run);
  void Cancel() { worker_->Cancel(); }
  bool Busy() const { return worker_->Busy(); }
  // Cancels and calls processMessages until the run has ended.
  void Stop(const std::function<void()>& processMessages) { worker_->Stop(processMessages); }

  TImportProgress Progress() const;
  // "Creating folders..", then "Importing " + the folder's name.
  std::string Status() const;

private:
  void Cycle(TMWorker& worker);
  void SetStatus(const std::string& text);

  TDBI& dbi_;
  TRun run_;
  TImportResult result_;
  std::atomic<int> folders_{0};
  std::atomic<uint64_t> foldersDone_{0}, current_{0}, currentTotal_{0};
  mutable std::mutex statusMutex_;
  std::string status_;
  std::unique_ptr<TMWorker> worker_;  // last: its thread ends before the state above goes
};

}  // namespace velmor
