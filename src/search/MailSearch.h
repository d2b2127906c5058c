// TEMailSearcher: one mail search on a thread of its own, reading the store
// through a data thread of its own (DTFind: its own connection), so a search
// never blocks the GUI's access to the store.
//
// The searcher activates the data thread on its thread (the data module,
// which owns DTFind and TblFindEMail, has set the thread's directory and
// password provider and opens the set with it), runs RunMailSearch, and
// deactivates the thread when the search ends, however it ends. Each hit reaches OnFound
// on the GUI thread through IGuiDispatcher::RunAndWait: the search waits
// while the GUI takes the hit. When the search has ended, OnEnded receives its
// summary the same way; only after that does Running() turn false.
//
// Threads: Start, Stop and the destructor belong to the GUI thread; Cancel
// and Running may be called from any thread. OnFound and OnEnded run on the
// GUI thread. A search still running must be ended with Stop, which keeps the
// GUI's messages flowing so that a hit waiting to be delivered cannot
// deadlock it; the destructor only cancels and joins, so destroy a searcher
// that is still running only from a state in which the dispatcher can still
// run tasks (never while the GUI thread itself is blocked on it).
#pragma once

#include "platform/GuiDispatcher.h"
#include "search/MailSearchRun.h"
#include "search/SearchCriteria.h"
#include "store/DataThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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
  // std::logic_error (stop it first). A previous search's thread is joined.
  void Start(TSearchCriteria criteria);

  // Tells the search to end: it stops before its next mail, and a pattern
  // match under way ends at once. Returns at once.
  void Cancel();

  // Cancels and calls processMessages until the search has ended (OnEnded
  // has run), then joins the thread. processMessages runs the GUI's pending
  // tasks (a TQueueDispatcher's Pump, the event loop's processEvents).
  void Stop(const std::function<void()>& processMessages);

  // True from Start until OnEnded has run.
  bool Running() const { return running_.load(); }

private:
  void Execute();

  IGuiDispatcher& gui_;
  TMDataThread& dtFind_;
  TMDataSet& tblFindEMail_;
  TSearchCriteria criteria_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::jthread thread_;
};

}  // namespace velmor
