// The receiving end of the instance hand-off for the whole life of the
// process. The receiver (app/Instance.h) is created before any window, so a
// second start is answered at once even while the first-run wizard, the user
// selection or the password prompt is showing; the requests that arrive
// before the main window exists wait here, in arrival order, and reach the
// main window as soon as it is set as the target.
//
// Threads: GUI thread only (the receiver calls the handler there).
#pragma once

#include "app/Instance.h"

#include <functional>
#include <vector>

namespace velmor::ui {

class THandOffQueue final : public IHandOffHandler {
public:
  // Requests go to target from now on; the waiting ones are delivered first,
  // in arrival order. nullptr makes requests wait again (the main window is
  // going away). A request the target throws on is dropped and the exception
  // passes on after the remaining ones have been delivered.
  void SetTarget(IHandOffHandler* target);
  IHandOffHandler* Target() const { return target_; }
  size_t WaitingCount() const { return waiting_.size(); }

  // Called after a request was queued (the start-up brings the window it
  // shows at that moment to the front).
  std::function<void()> OnQueued;

  void BringToFront() override;
  void OpenMailto(const std::string& mailtoText) override;
  void OpenHandedFile(const std::string& path) override;
  void CheckAndSend() override;

private:
  void Take(THandOffRequest request);
  static void Deliver(IHandOffHandler& target, const THandOffRequest& request);

  IHandOffHandler* target_ = nullptr;
  std::vector<THandOffRequest> waiting_;
};

}  // namespace velmor::ui
