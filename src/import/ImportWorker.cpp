/*
 * Runs one import on a TMWorker: Start resets the result and the progress counters and wakes the
 * worker, whose Cycle creates the store folders and runs the importer. The importer's callbacks
 * write progress into atomics and a mutex-guarded status string that the GUI polls. When a cycle
 * ends, the worker's OnCycleEnded hands the end and result_ to OnEnded.
 */
#include "import/ImportWorker.h"

#include "message/MessageStore.h"
#include "store/DBI.h"
#include "store/StoreFolders.h"

#include <stdexcept>

namespace velmor {

TImportWorker::TImportWorker(TDBI& dbi) : dbi_(dbi) {
  // The lambdas capture this; worker_ is declared last, so its thread ends before the members it
  // touches are destroyed.
  worker_ = std::make_unique<TMWorker>(dbi_.Gui(), &dbi_.DTAnalyzer, "Mail import", [this](TMWorker& w) { Cycle(w); });
  worker_->OnCycleEnded = [this](const TMCycleEnd& end) {
    if (OnEnded) OnEnded(end, result_);
  };
}

TImportWorker::~TImportWorker() = default;

void TImportWorker::Start(const TRun& run) {
  // Checked first, because run_ and result_ below are still in use by a running cycle.
  if (Busy()) throw std::logic_error("TImportWorker::Start: an import is still running");
  if (!run.importer || !run.tree) throw std::logic_error("TImportWorker::Start: no importer or tree");
  run_ = run;
  // Everything is reset before Wake, so Progress never shows the previous run's numbers.
  result_ = {};
  folders_ = 0;
  foldersDone_ = 0;
  current_ = 0;
  currentTotal_ = 0;
  SetStatus("");
  worker_->Wake();
}

TImportProgress TImportWorker::Progress() const {
  TImportProgress p;
  p.folders = folders_.load();
  p.foldersDone = foldersDone_.load();
  p.current = current_.load();
  p.currentTotal = currentTotal_.load();
  return p;
}

std::string TImportWorker::Status() const {
  std::lock_guard lock(statusMutex_);
  return status_;
}

void TImportWorker::SetStatus(const std::string& text) {
  std::lock_guard lock(statusMutex_);
  status_ = text;
}

void TImportWorker::Cycle(TMWorker& worker) {
  // A run cancelled before it began creates no folders.
  if (worker.StopRequested()) {
    result_.stopped = true;
    return;
  }
  TStoreDb& db = dbi_.DTAnalyzer.Db();
  SetStatus("Creating folders..");
  TStoreImportFolders folders(db);
  // folders_ is set only after every folder exists, so Progress reports 0 folders while "Creating
  // folders.." is shown.
  folders_ = TMailImporter::CreateStoreFolders(*run_.tree, run_.intoIn, run_.newFolderName, folders, run_.target,
                                               GetTrashCan(db, run_.target));

  TMessageStore store(dbi_.TblAnalyzerEMail, *dbi_.Analyzer.tblAnalyzerAttachments, ReadAccountAddresses(db));
  TImportControl control;
  control.tryThread = run_.tryThread;
  control.stop = &worker.StopFlag();
  // A status change means a new folder begins, so the position within the previous file is
  // cleared.
  control.status = [this](const std::string& text) {
    current_ = 0;
    currentTotal_ = 0;
    SetStatus(text);
  };
  control.current = [this](uint64_t done, uint64_t total) {
    currentTotal_ = total;
    current_ = done;
  };
  control.nodeDone = [this](uint64_t nodesDone) { foldersDone_ = nodesDone; };
  // The importer's result replaces result_ whole; an exception thrown here leaves result_ as it
  // was and reaches OnEnded through the worker's end.
  result_ = run_.importer->ImportFolders(*run_.tree, store, control);
}

}  // namespace velmor
