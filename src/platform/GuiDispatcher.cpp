/*
 * Implements the dispatcher as a mutex-guarded task queue that the creating thread drains by
 * pumping. Other threads post into it and wake a waiting pump through the condition variable.
 */
#include "platform/GuiDispatcher.h"

#include <exception>
#include <future>

namespace velmor {

TQueueDispatcher::TQueueDispatcher() : guiThread_(std::this_thread::get_id()) {}

bool TQueueDispatcher::IsGuiThread() const { return std::this_thread::get_id() == guiThread_; }

void TQueueDispatcher::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void TQueueDispatcher::RunAndWait(std::function<void()> task) {
  if (IsGuiThread()) {
    task();
    return;
  }
  // The promise is held by shared_ptr because std::function needs a copyable callable. The caller
  // then blocks in get() until the GUI thread pumps this task.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> result = done->get_future();
  Post([task = std::move(task), done] {
    try {
      task();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  result.get();
}

int TQueueDispatcher::Pump() {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      // The task is moved out and run without the lock, so it can post more tasks, which this same
      // loop then runs.
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
}

bool TQueueDispatcher::PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump();
    if (pred()) return true;
    std::unique_lock lock(mutex_);
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    // Waits at most 20 ms at a time, so pred is checked again even when nothing is posted.
    wake_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
                     [&] { return !queue_.empty(); });
  }
}

size_t TQueueDispatcher::Pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace velmor
