// TEMailSearcher: one mail search at a time on a background worker
// (TMWorker) of its own, reading the store through a data thread of its own
// (DTFind: its own connection), so a search never blocks the GUI's access to
// the store.
//
// Each search is one cycle of the worker: the worker activates the data
// thread on its thread (the data module, which owns DTFind and TblFindEMail,
// has set the thread's directory and password provider and opens the set with
// it), the cycle runs RunMailSearch, and the worker deactivates the data
// thread when the search ends, however it ends. The thread runs one step
// below normal priority. Each hit reaches OnFound on the GUI thread through
// TMWorker::RunInGui: the search waits while the GUI takes the hit. When the
// search has ended, OnEnded receives its summary the same way (a failure to
// open or close the data thread makes it Failed with that error); only after
// that does Running() turn false.
//
// Threads: the constructor, Start, Stop and the destructor belong to the GUI
// thread; Cancel and Running may be called from any thread. OnFound and
// OnEnded run on the GUI thread; they must not call Stop. A search still
// running is ended with Stop, which keeps the GUI's messages flowing so that
// a hit waiting to be delivered cannot deadlock it. Destroying a searcher
// whose search still runs cancels it and waits for it to end; a hit or
// summary not yet delivered is dropped then.
#pragma once

#include "platform/GuiDispatcher.h"
#include "search/MailSearchRun.h"
#include "search/SearchCriteria.h"
#include "store/DataThread.h"
#include "store/Worker.h"

#include <functional>

namespace velmor {

class TEMailSearcher {
public:
  using TFoundEvent = std::function<void(const TSearchHit&)>;
  using TEndedEvent = std::function<void(const TSearchSummary&)>;

  // dtFind must stay inactive except while this searcher runs; it and
  // tblFindEMail (a mail record set attached to it) must outlive the
  // searcher.
  TEMailSearcher(IGuiDispatcher& gui, TMDataThread& dtFind, TMDataSet& tblFindEMail);
  ~TEMailSearcher();
  TEMailSearcher(const TEMailSearcher&) = delete;
  TEMailSearcher& operator=(const TEMailSearcher&) = delete;

  // Set before Start; either may be empty. An exception thrown by OnFound
  // ends the search as Failed with its message; one thrown by OnEnded is
  // posted back to the GUI thread and rethrown there.
  TFoundEvent OnFound;
  TEndedEvent OnEnded;

  // Starts a search with these criteria. A search still running raises
  // std::logic_error (stop it first).
  void Start(TSearchCriteria criteria);

  // Tells the search to end: it stops before its next mail, and a pattern
  // match under way ends at once. Returns at once.
  void Cancel();

  // Cancels and calls processMessages until the search has ended (OnEnded
  // has run). processMessages runs the GUI's pending tasks (a
  // TQueueDispatcher's Pump, the event loop's processEvents).
  void Stop(const std::function<void()>& processMessages);

  // True from Start until OnEnded has run.
  bool Running() const { return worker_.Busy(); }

private:
  // The worker's cycle and its end (worker thread; GUI thread).
  void Search(TMWorker& worker);
  void SearchEnded(const TMCycleEnd& end);

  TMDataThread& dtFind_;
  TMDataSet& tblFindEMail_;
  // Written by Start while no search runs, read by the search's cycle.
  TSearchCriteria criteria_;
  // Written by the cycle, read by SearchEnded after it.
  TSearchSummary summary_;
  TMWorker worker_;  // last: its thread ends before the members above go
};

}  // namespace velmor
