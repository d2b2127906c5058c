#include "search/MailSearch.h"

#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace velmor {

namespace {
// The search runs one step below normal priority so that it never slows the
// GUI. Failing to lower it changes nothing else, so a failure is ignored.
void LowerThreadPriority() {
  const id_t self = static_cast<id_t>(::gettid());
  const int current = ::getpriority(PRIO_PROCESS, self);
  (void)::setpriority(PRIO_PROCESS, self, current + 1);
}
}  // namespace

TEMailSearcher::TEMailSearcher(IGuiDispatcher& gui, TMDataThread& dtFind, TMDataSet& tblFindEMail)
    : gui_(gui), dtFind_(dtFind), tblFindEMail_(tblFindEMail) {}

TEMailSearcher::~TEMailSearcher() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void TEMailSearcher::Start(TSearchCriteria criteria) {
  if (running_.load()) throw std::logic_error("TEMailSearcher::Start: a search is still running");
  if (thread_.joinable()) thread_.join();
  criteria_ = std::move(criteria);
  cancel_.store(false);
  running_.store(true);
  thread_ = std::jthread([this] { Execute(); });
}

void TEMailSearcher::Cancel() { cancel_.store(true); }

void TEMailSearcher::Stop(const std::function<void()>& processMessages) {
  Cancel();
  while (running_.load()) processMessages();
  if (thread_.joinable()) thread_.join();
}

void TEMailSearcher::Execute() {
  LowerThreadPriority();
  TSearchSummary summary;
  try {
    // The connection lives exactly as long as the search.
    dtFind_.SetActive(true);
    summary = RunMailSearch(
        dtFind_, tblFindEMail_, criteria_, cancel_,
        [this](const TSearchHit& hit) {
          if (OnFound) gui_.RunAndWait([&] { OnFound(hit); });
        },
        Now());
  } catch (const std::exception& e) {  // the data thread could not be activated
    summary.End = TSearchEnd::Failed;
    summary.Error = e.what();
  }
  try {
    dtFind_.SetActive(false);
  } catch (const std::exception& e) {
    if (summary.End != TSearchEnd::Failed) {
      summary.End = TSearchEnd::Failed;
      summary.Error = e.what();
    }
  }
  try {
    if (OnEnded) gui_.RunAndWait([&] { OnEnded(summary); });
  } catch (...) {
    // OnEnded failed on the GUI thread; hand its error back there, to the
    // GUI's own exception handling, rather than lose it on this thread.
    gui_.Post([error = std::current_exception()] { std::rethrow_exception(error); });
  }
  running_.store(false);
}

}  // namespace velmor
