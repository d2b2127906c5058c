// TMWorker: the thread of a background subsystem (the mail search, the
// analyzer, the transmitter, importers, repair). It owns one OS thread, which
// sleeps until Wake and then runs one work cycle; a Wake that arrives while a
// cycle runs is kept and runs one more cycle afterwards, so no wake is lost.
// A one-shot run (a search) is one Wake; a long-lived worker (the transmitter,
// the analyzer) is woken each time its subsystem queues work in a channel of
// its own, and each cycle drains that channel.
//
// A cycle, however it ends:
//   1. activates the worker's data thread on the worker's thread (when the
//      worker has one);
//   2. runs the subsystem's cycle function;
//   3. deactivates the data thread again;
//   4. reports its end to OnCycleEnded on the GUI thread, with the exception
//      that escaped steps 1 to 3 (the first one, kept as std::exception_ptr
//      with its text) and whether the stop flag was raised;
//   5. only then turns Busy() false (unless another Wake is pending).
// An exception never ends the thread: the next Wake runs the next cycle.
// When OnCycleEnded is empty, or itself throws, the exception is posted to the
// GUI thread and rethrown there, to the application's exception handler.
//
// Talking to the GUI thread (from the cycle): Post queues a task and returns;
// RunInGui runs a task there and waits for it (progress that must be shown
// before the work goes on, a password prompt, a hit the GUI reads). Both go
// through IGuiDispatcher::Post; RunInGui waits on the worker's own condition so
// that the destructor can release a cycle stuck in it. Tasks still queued when
// the worker is destroyed do nothing when the GUI thread runs them later.
//
// Stopping: Cancel raises the stop flag, which the cycle polls (StopRequested,
// or StopFlag for code that takes a flag); the flag is lowered when the cycle
// has ended. Wait and Stop keep calling the caller's processMessages while
// they wait, so a cycle blocked in RunInGui is served and cannot deadlock the
// wait.
//
// Threads:
//   - constructor, destructor, Wait, Stop: GUI thread. Wait and Stop must not
//     be called from inside a task of this worker's RunInGui or from
//     OnCycleEnded (the worker waits for that task: std::logic_error).
//   - Wake, Cancel, Busy, StopRequested, StopFlag: any thread.
//   - Post, RunInGui: the worker's thread (from the cycle); on the GUI thread
//     RunInGui runs the task directly.
//   - the cycle function: the worker's thread, with the data thread active.
//   - OnCycleEnded: the GUI thread. Set it before the first Wake and never
//     while Busy().
// The destructor raises the stop flag, releases a cycle waiting in RunInGui
// (RunInGui throws EWorkerStopped), waits for the cycle to end without
// reporting it, and joins the thread. A cycle that does not poll the stop
// flag keeps the destructor waiting until it ends.
#pragma once

#include "platform/EVelmor.h"
#include "platform/GuiDispatcher.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmor {

class TMDataThread;

// Raised by TMWorker::RunInGui when the worker is destroyed while it waits:
// the GUI will not run the task any more.
class EWorkerStopped : public EVelmor {
public:
  explicit EWorkerStopped(const std::string& worker)
      : EVelmor("The background work was ended", "The program stopped the background work before it was done.",
                "RunInGui", worker) {}
  const char* ClassName() const override { return "EWorkerStopped"; }
};

// How one cycle ended, as OnCycleEnded receives it.
struct TMCycleEnd {
  // What escaped the cycle, or the data thread's activation or deactivation;
  // null when the cycle ended normally. Rethrow it to read an EVelmor's fields.
  std::exception_ptr Error;
  std::string ErrorText;  // Error's message (what()), empty when none
  bool Canceled = false;  // the stop flag was raised during the cycle
  bool Failed() const { return Error != nullptr; }
};

enum class TMWorkerPriority { Normal, BelowNormal };

class TMWorker {
public:
  using TCycle = std::function<void(TMWorker& worker)>;
  using TCycleEndedEvent = std::function<void(const TMCycleEnd& end)>;

  // name: shown as the thread's name and as the raiser of EWorkerStopped.
  // dataThread: activated for each cycle; it must stay inactive outside the
  // worker's cycles and outlive the worker. Null for a worker that does not
  // use the store through a data thread (repair of closed store files).
  // cycle: the subsystem's work, run once per cycle.
  TMWorker(IGuiDispatcher& gui, TMDataThread* dataThread, std::string name, TCycle cycle,
           TMWorkerPriority priority = TMWorkerPriority::Normal);
  ~TMWorker();
  TMWorker(const TMWorker&) = delete;
  TMWorker& operator=(const TMWorker&) = delete;

  TCycleEndedEvent OnCycleEnded;

  // Asks for a cycle: wakes the thread, or, while a cycle runs, makes another
  // one follow it. Busy() is true from here on.
  void Wake();
  // Raises the stop flag when a cycle is due or running; no effect while idle.
  void Cancel();
  // True from Wake until the last cycle's end has been reported.
  bool Busy() const;
  bool StopRequested() const { return stop_.load(); }
  const std::atomic<bool>& StopFlag() const { return stop_; }

  // Calls processMessages until the worker is idle. processMessages runs the
  // GUI's pending tasks (a TQueueDispatcher's Pump, the event loop's
  // processEvents).
  void Wait(const std::function<void()>& processMessages);
  // Cancel, then Wait.
  void Stop(const std::function<void()>& processMessages);

  // Queues task to the GUI thread and returns at once.
  void Post(std::function<void()> task);
  // Runs task on the GUI thread and returns when it has run; its exception is
  // rethrown here. EWorkerStopped when the worker is destroyed meanwhile.
  void RunInGui(const std::function<void()>& task);

  const std::string& Name() const { return name_; }

private:
  // State shared with the tasks queued to the GUI thread, which may outlive
  // the worker.
  struct TShared {
    std::mutex mutex;
    std::condition_variable changed;
    bool abandoned = false;  // the worker is being destroyed
    int guiCallsRunning = 0;  // GUI thread only: RunInGui tasks now running
  };

  void Loop();
  TMCycleEnd RunCycle();
  void ReportEnd(const TMCycleEnd& end);
  void PostError(std::exception_ptr error);

  IGuiDispatcher& gui_;
  TMDataThread* data_;
  std::string name_;
  TCycle cycle_;
  TMWorkerPriority priority_;
  std::shared_ptr<TShared> shared_;
  // Guarded by shared_->mutex.
  bool pending_ = false;
  bool busy_ = false;
  bool terminate_ = false;
  std::atomic<bool> stop_{false};
  std::jthread thread_;  // last: started when everything else is ready
};

}  // namespace velmor
