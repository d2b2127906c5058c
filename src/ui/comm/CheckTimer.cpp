/*
 * Converts the profile's minutes into a clamped timer interval and drives the check timer: Apply
 * keeps a pointer to the profile and restarts the timer, and each expiry rereads the minutes from
 * that profile before emitting expired.
 */
#include "ui/comm/CheckTimer.h"

#include "app/CfgCommunication.h"

#include <algorithm>
#include <cstdint>

namespace velmor::ui::comm {

std::chrono::milliseconds CheckTimerInterval(int minutes) {
  if (minutes <= 0) return std::chrono::milliseconds(0);
  const int64_t ms = static_cast<int64_t>(minutes) * 60000;  // at most about 1.3e14: fits 64 bits
  // 40 000 minutes give 2 400 000 000 ms, which is above the limit, so the interval becomes 2 147
  // 483 647 ms.
  return std::chrono::milliseconds(std::min<int64_t>(ms, kMaxTimerInterval.count()));
}

TCheckTimer::TCheckTimer(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::VeryCoarseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (profile_) timer_.setInterval(CheckTimerInterval(profile_->MinsToCheck()));
    emit expired();
  });
}

void TCheckTimer::Apply(const TCfgCommunication& profile) {
  profile_ = &profile;
  timer_.stop();
  timer_.setInterval(CheckTimerInterval(profile.MinsToCheck()));
  if (profile.IsAutoCheckOn()) timer_.start();
}

}  // namespace velmor::ui::comm
