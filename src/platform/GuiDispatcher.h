// The one way core code reaches the GUI thread. The Qt layer implements it on
// the application object; tests use TQueueDispatcher and pump it themselves.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmor {

class IGuiDispatcher {
public:
  virtual ~IGuiDispatcher() = default;
  // Queues task to run on the GUI thread later; returns at once.
  virtual void Post(std::function<void()> task) = 0;
  // Runs task on the GUI thread and returns when it has run. Called on the GUI
  // thread itself, it runs task directly. An exception thrown by task is
  // rethrown to the caller.
  virtual void RunAndWait(std::function<void()> task) = 0;
  virtual bool IsGuiThread() const = 0;
};

// A dispatcher whose "GUI thread" is the thread that created it; queued tasks
// run when that thread calls Pump().
class TQueueDispatcher final : public IGuiDispatcher {
public:
  TQueueDispatcher();
  void Post(std::function<void()> task) override;
  void RunAndWait(std::function<void()> task) override;
  bool IsGuiThread() const override;

  // Runs every task queued so far (and those they queue). Returns how many ran.
  int Pump();
  // Pumps until pred() holds or the timeout passes; true when pred() held.
  bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  size_t Pending() const;

private:
  std::thread::id guiThread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace velmor
