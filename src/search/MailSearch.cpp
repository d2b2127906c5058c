/*
 * Wraps RunMailSearch in a background worker: Start stores the criteria and wakes the worker,
 * whose cycle runs Search on the worker thread and stores its summary, and SearchEnded then hands
 * that summary to OnEnded on the GUI thread.
 */
#include "search/MailSearch.h"

#include <stdexcept>

namespace velmor {

TEMailSearcher::TEMailSearcher(IGuiDispatcher& gui, TMDataThread& dtFind, TMDataSet& tblFindEMail)
    : dtFind_(dtFind),
      tblFindEMail_(tblFindEMail),
      worker_(gui, &dtFind, "Find", [this](TMWorker& worker) { Search(worker); }, TMWorkerPriority::BelowNormal) {
  worker_.OnCycleEnded = [this](const TMCycleEnd& end) { SearchEnded(end); };
}

TEMailSearcher::~TEMailSearcher() = default;

void TEMailSearcher::Start(TSearchCriteria criteria) {
  // Criteria and summary are shared with the cycle, so they may only be rewritten while no cycle
  // runs.
  if (Running()) throw std::logic_error("TEMailSearcher::Start: a search is still running");
  criteria_ = std::move(criteria);
  summary_ = {};
  worker_.Wake();
}

void TEMailSearcher::Cancel() { worker_.Cancel(); }

void TEMailSearcher::Stop(const std::function<void()>& processMessages) { worker_.Stop(processMessages); }

void TEMailSearcher::Search(TMWorker& worker) {
  summary_ = RunMailSearch(
      dtFind_, tblFindEMail_, criteria_, worker.StopFlag(),
      [&](const TSearchHit& hit) {
        if (OnFound) worker.RunInGui([&] { OnFound(hit); });
      },
      Now());
}

void TEMailSearcher::SearchEnded(const TMCycleEnd& end) {
  TSearchSummary summary = summary_;
  // The data thread could not be opened or closed.
  if (end.Failed() && summary.End != TSearchEnd::Failed) {
    // A summary that is already Failed keeps its own error rather than the worker's.
    summary.End = TSearchEnd::Failed;
    summary.Error = end.ErrorText;
  }
  if (OnEnded) OnEnded(summary);
}

}  // namespace velmor
