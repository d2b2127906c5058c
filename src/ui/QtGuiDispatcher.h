// The GUI dispatcher of the program: tasks posted from any thread run on the
// thread that created the dispatcher (the GUI thread) through Qt's event loop.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include "platform/GuiDispatcher.h"

#include <QObject>

#include <thread>

namespace velmor::ui {

class TQtGuiDispatcher final : public QObject, public IGuiDispatcher {
  Q_OBJECT
public:
  explicit TQtGuiDispatcher(QObject* parent = nullptr);
  void Post(std::function<void()> task) override;
  // Blocks the calling thread until the GUI thread has run task; the GUI
  // thread runs it from its event loop, so it must keep that loop running.
  void RunAndWait(std::function<void()> task) override;
  bool IsGuiThread() const override;

private:
  std::thread::id guiThread_;
};

}  // namespace velmor::ui
