/*
 * Hands tasks to the dispatcher's Qt event loop: Post returns at once, RunAndWait blocks until the
 * task has run and rethrows its exception, and IsGuiThread compares against the thread that
 * constructed the object.
 */
#include "ui/QtGuiDispatcher.h"

#include <QMetaObject>

#include <exception>

namespace velmor::ui {

TQtGuiDispatcher::TQtGuiDispatcher(QObject* parent) : QObject(parent), guiThread_(std::this_thread::get_id()) {}

void TQtGuiDispatcher::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void TQtGuiDispatcher::RunAndWait(std::function<void()> task) {
  // On the GUI thread the task runs directly, because a blocking queued call into the caller's own
  // thread would never return.
  if (IsGuiThread()) {
    task();
    return;
  }
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      this,
      [&task, &failure] {
        try {
          task();
        } catch (...) {
          // Carried to the waiting thread and rethrown there with its reason.
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

bool TQtGuiDispatcher::IsGuiThread() const { return std::this_thread::get_id() == guiThread_; }

}  // namespace velmor::ui
