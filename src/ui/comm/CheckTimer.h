// The check-for-mail timer of the main window. It runs with the interval of
// the communication profile in use ("MinsToCheck" minutes) only while
// "CheckForMail" is on and "MinsToCheck" is above 0, and fires the
// check-and-send of every account without "exclude from automatic check".
//
// The minutes are turned into milliseconds in 64 bits (a large "MinsToCheck"
// times 60 000 would overflow 32 bits) and clamped to the longest interval a
// Qt timer takes, about 24.8 days.
//
// Threads: GUI thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace velmor {
class TCfgCommunication;
}

namespace velmor::ui::comm {

// The longest interval QTimer takes (its interval is an int of milliseconds).
inline constexpr std::chrono::milliseconds kMaxTimerInterval{2147483647};

// The timer's interval for minutes: minutes × 60 000 ms computed in 64 bits,
// 0 for zero or negative minutes, at most kMaxTimerInterval.
std::chrono::milliseconds CheckTimerInterval(int minutes);

class TCheckTimer final : public QObject {
  Q_OBJECT
public:
  explicit TCheckTimer(QObject* parent = nullptr);

  // Stops the timer, sets its interval from the profile and starts it again
  // only when the profile checks automatically.
  void Apply(const TCfgCommunication& profile);
  void Stop() { timer_.stop(); }
  bool IsActive() const { return timer_.isActive(); }
  std::chrono::milliseconds Interval() const { return timer_.intervalAsDuration(); }

signals:
  // At each expiry (the interval is set again from the profile first).
  void expired();

private:
  QTimer timer_;
  const TCfgCommunication* profile_ = nullptr;
};

}  // namespace velmor::ui::comm
