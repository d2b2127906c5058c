/*
 * Buffers hand-off requests until there is a target, then forwards them. Each public override
 * packs its call into a THandOffRequest. Take either delivers the request at once or appends it to
 * waiting_. SetTarget then drains the waiting list in arrival order.
 */
#include "ui/start/HandOffQueue.h"

#include <exception>
#include <utility>

namespace velmor::ui {

void THandOffQueue::SetTarget(IHandOffHandler* target) {
  target_ = target;
  if (!target_) return;
  // The list is swapped out before any delivery, so waiting_ is already empty if a delivery
  // throws.
  std::vector<THandOffRequest> waiting = std::exchange(waiting_, {});
  std::exception_ptr first;
  for (const THandOffRequest& r : waiting) {
    try {
      Deliver(*target_, r);
    } catch (const std::exception&) {
      // The second start was answered long ago; the first failure is shown
      // by the caller once every request has had its turn.
      if (!first) first = std::current_exception();
    }
  }
  // Only the first exception is passed on; the later ones are dropped.
  if (first) std::rethrow_exception(first);
}

void THandOffQueue::Deliver(IHandOffHandler& target, const THandOffRequest& request) {
  switch (request.kind) {
    case THandOffKind::ToFront: target.BringToFront(); break;
    case THandOffKind::Mailto: target.OpenMailto(request.text); break;
    case THandOffKind::File: target.OpenHandedFile(request.text); break;
    case THandOffKind::CheckAndSend: target.CheckAndSend(); break;
  }
}

void THandOffQueue::Take(THandOffRequest request) {
  if (target_)
    Deliver(*target_, request);
  else {
    waiting_.push_back(std::move(request));
    if (OnQueued) OnQueued();
  }
}

void THandOffQueue::BringToFront() { Take({THandOffKind::ToFront, {}}); }
void THandOffQueue::OpenMailto(const std::string& mailtoText) { Take({THandOffKind::Mailto, mailtoText}); }
void THandOffQueue::OpenHandedFile(const std::string& path) { Take({THandOffKind::File, path}); }
void THandOffQueue::CheckAndSend() { Take({THandOffKind::CheckAndSend, {}}); }

}  // namespace velmor::ui
