#include "store/Worker.h"

#include "store/DataThread.h"

#include <pthread.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace velmor {

namespace {

// One step below normal priority, so that the work never slows the GUI.
// Failing to lower it changes nothing else, so a failure is ignored.
void LowerThreadPriority() {
  const id_t self = static_cast<id_t>(::gettid());
  const int current = ::getpriority(PRIO_PROCESS, self);
  (void)::setpriority(PRIO_PROCESS, self, current + 1);
}

// The name shown by debuggers and ps (at most 15 bytes); purely informative,
// so a failure is ignored.
void NameThread(const std::string& name) { (void)::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str()); }

std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {  // the reason stays in the exception_ptr the report carries
    return "Unknown exception";
  }
}

bool IsWorkerStopped(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const EWorkerStopped&) {
    return true;
  } catch (...) {  // any other exception: the caller keeps and reports it
    return false;
  }
}

}  // namespace

TMWorker::TMWorker(IGuiDispatcher& gui, TMDataThread* dataThread, std::string name, TCycle cycle,
                   TMWorkerPriority priority)
    : gui_(gui),
      data_(dataThread),
      name_(std::move(name)),
      cycle_(std::move(cycle)),
      priority_(priority),
      shared_(std::make_shared<TShared>()),
      thread_([this] { Loop(); }) {}

TMWorker::~TMWorker() {
  {
    std::lock_guard lock(shared_->mutex);
    terminate_ = true;
    shared_->abandoned = true;
    stop_.store(true);
  }
  shared_->changed.notify_all();
  thread_.join();
}

void TMWorker::Wake() {
  {
    std::lock_guard lock(shared_->mutex);
    pending_ = true;
    busy_ = true;
  }
  shared_->changed.notify_all();
}

void TMWorker::Cancel() {
  std::lock_guard lock(shared_->mutex);
  if (busy_) stop_.store(true);
}

bool TMWorker::Busy() const {
  std::lock_guard lock(shared_->mutex);
  return busy_;
}

void TMWorker::Wait(const std::function<void()>& processMessages) {
  // The worker waits for the task that called us: waiting for the worker
  // would never end.
  if (shared_->guiCallsRunning > 0)
    throw std::logic_error("TMWorker::Wait: called from a GUI task the worker " + name_ + " waits for");
  while (Busy()) processMessages();
}

void TMWorker::Stop(const std::function<void()>& processMessages) {
  Cancel();
  Wait(processMessages);
}

void TMWorker::Post(std::function<void()> task) {
  gui_.Post([shared = shared_, task = std::move(task)] {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->abandoned) return;
    }
    task();
  });
}

void TMWorker::RunInGui(const std::function<void()>& task) {
  if (gui_.IsGuiThread()) {
    task();
    return;
  }
  struct TCall {
    bool done = false;
    std::exception_ptr error;
  };
  auto call = std::make_shared<TCall>();
  // The task is captured by reference: it lives on this thread's stack until
  // the call is done or abandoned, and an abandoned call never runs it.
  gui_.Post([shared = shared_, call, &task] {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->abandoned) return;
    }
    std::exception_ptr error;
    ++shared->guiCallsRunning;
    try {
      task();
    } catch (...) {  // handed to the waiting worker, which rethrows it
      error = std::current_exception();
    }
    --shared->guiCallsRunning;
    {
      std::lock_guard lock(shared->mutex);
      call->done = true;
      call->error = error;
    }
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return call->done || shared_->abandoned; });
  if (!call->done) throw EWorkerStopped(name_);
  if (call->error) std::rethrow_exception(call->error);
}

void TMWorker::Loop() {
  NameThread(name_);
  if (priority_ == TMWorkerPriority::BelowNormal) LowerThreadPriority();
  for (;;) {
    {
      std::unique_lock lock(shared_->mutex);
      shared_->changed.wait(lock, [&] { return pending_ || terminate_; });
      if (terminate_) return;
      pending_ = false;
    }
    const TMCycleEnd end = RunCycle();
    ReportEnd(end);
    std::lock_guard lock(shared_->mutex);
    if (terminate_) return;
    stop_.store(false);
    if (!pending_) busy_ = false;
  }
}

TMCycleEnd TMWorker::RunCycle() {
  TMCycleEnd end;
  try {
    if (data_) data_->SetActive(true);
    cycle_(*this);
  } catch (...) {  // kept in the report
    end.Error = std::current_exception();
  }
  // The connection belongs to this thread: it never outlives the cycle.
  try {
    if (data_ && data_->Active()) data_->SetActive(false);
  } catch (...) {  // kept in the report unless an earlier error is
    if (!end.Error) end.Error = std::current_exception();
  }
  if (end.Error) end.ErrorText = ErrorText(end.Error);
  end.Canceled = stop_.load();
  return end;
}

void TMWorker::ReportEnd(const TMCycleEnd& end) {
  // EWorkerStopped only says that the destructor cut the cycle short; any
  // other failure reaches the GUI thread, even from a worker being destroyed.
  const bool ownStop = end.Error && IsWorkerStopped(end.Error);
  bool abandoned;
  {
    std::lock_guard lock(shared_->mutex);
    abandoned = shared_->abandoned;
  }
  if (abandoned || !OnCycleEnded) {
    if (end.Error && !ownStop) PostError(end.Error);
    return;
  }
  try {
    RunInGui([&] { OnCycleEnded(end); });
  } catch (const EWorkerStopped&) {  // destroyed while the GUI had not taken the report
    if (end.Error && !ownStop) PostError(end.Error);
  } catch (...) {  // OnCycleEnded failed: its error goes to the GUI's handler
    PostError(std::current_exception());
  }
}

void TMWorker::PostError(std::exception_ptr error) {
  // Captures nothing of the worker, so it is safe after the worker is gone.
  gui_.Post([error] { std::rethrow_exception(error); });
}

}  // namespace velmor
