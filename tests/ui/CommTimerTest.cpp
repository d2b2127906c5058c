// The check timer's arithmetic (minutes to milliseconds in 64 bits, clamped
// to what a Qt timer takes) and the progress bars' 64-bit scaling.
#include "UiStoreFixture.h"

#include "app/CfgCommunication.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "ui/comm/CheckTimer.h"
#include "ui/comm/CommProgressWindow.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmor::test {
namespace {

using namespace std::chrono;
using ui::comm::CheckTimerInterval;
using ui::comm::kMaxTimerInterval;

TEST(CommTimerTest, MinutesBecomeMillisecondsWithoutOverflow) {
  struct TCase {
    int minutes;
    int64_t ms;
  };
  // 0 and negative minutes give 0; 35791 × 60000 = 2147460000 is still below INT_MAX (2147483647),
  // while 35792 would give 2147520000. That count and every larger one, up to INT_MAX minutes
  // whose product needs 64 bits, is clamped to kMaxTimerInterval.
  const TCase cases[] = {
      {0, 0},
      {-5, 0},
      {1, 60000},
      {10, 600000},
      {35791, 2147460000},               // the largest that fits 32 bits
      {35792, kMaxTimerInterval.count()}, // 2 147 520 000 overflowed to a negative interval
      {1000000, kMaxTimerInterval.count()},
      {INT_MAX, kMaxTimerInterval.count()},
  };
  for (const TCase& c : cases) EXPECT_EQ(CheckTimerInterval(c.minutes).count(), c.ms) << c.minutes << " minutes";
}

// Apply is called after each profile change, and the timer's state is read from what Apply made of
// it.
TEST(CommTimerTest, TimerRunsOnlyWhenTheProfileChecks) {
  EnsureQtApp();
  TTempDir tmp;
  TIniFile ini(tmp.Path() + "/Velmor.ini");
  TCfgCommunication profile(ini, "Comm: Online");
  ui::comm::TCheckTimer timer;

  profile.SetCheckForMail(true);
  profile.SetMinsToCheck(35792);  // beyond 32-bit milliseconds
  timer.Apply(profile);
  EXPECT_TRUE(timer.IsActive());
  EXPECT_EQ(timer.Interval(), kMaxTimerInterval);

  profile.SetMinsToCheck(15);
  timer.Apply(profile);
  EXPECT_TRUE(timer.IsActive());
  EXPECT_EQ(timer.Interval(), milliseconds(15 * 60000));

  // Zero minutes stops the timer even though checking for mail is still on.
  profile.SetMinsToCheck(0);
  timer.Apply(profile);
  EXPECT_FALSE(timer.IsActive());

  profile.SetMinsToCheck(5);
  // A positive interval does not start the timer once checking for mail is off.
  profile.SetCheckForMail(false);
  timer.Apply(profile);
  EXPECT_FALSE(timer.IsActive());
}

TEST(CommTimerTest, BarsKeepTheFractionOfSixtyFourBitSizes) {
  using ui::comm::ScaleBar;
  // Edge cases: an empty total gives an empty bar, and done values below 0 or above the total are
  // held to 0 and to the maximum.
  EXPECT_EQ(ScaleBar(0, 0).maximum, 0);
  EXPECT_EQ(ScaleBar(5, -1).value, 0);
  EXPECT_EQ(ScaleBar(50, 100).maximum, 100);
  EXPECT_EQ(ScaleBar(50, 100).value, 50);
  EXPECT_EQ(ScaleBar(150, 100).value, 100);  // done beyond the total: full
  EXPECT_EQ(ScaleBar(-3, 100).value, 0);
  // 6 << 30 << 2 = 6·2^32 bytes, far beyond an int. ScaleBar must shrink the maximum into a
  // progress bar's int range while the half-done ratio stays 0.5.
  const int64_t six = int64_t{6} << 30 << 2;  // 24 GiB
  const auto big = ScaleBar(six / 2, six);
  EXPECT_GT(big.maximum, 0);
  EXPECT_LE(big.maximum, INT_MAX);
  EXPECT_NEAR(static_cast<double>(big.value) / big.maximum, 0.5, 1e-6);
}

}  // namespace
}  // namespace velmor::test
