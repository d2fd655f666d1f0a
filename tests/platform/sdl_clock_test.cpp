#include <gtest/gtest.h>

#include <chrono>

#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_events.h"
#include "platform/time_of_day.h"
#include "platform/timer.h"
#include "platform/waits.h"

namespace kesp {
namespace {

// The real clock's time of day stands still within a tick and steps by one
// tick's worth (5 or 6 hundredths) from one tick to the next. A reading is
// kept only when the tick count is the same before and after it, so a slow
// machine makes fewer readings, never wrong ones; the test reads on until it
// has seen three steps (a deadline only ends a hung run).
TEST(SdlClock, TimeOfDayStepsWithTheTicks) {
  SdlClock clock;
  bool have = false;
  int64_t lastTick = 0, lastHundredths = 0;
  int steps = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (steps < 3 && std::chrono::steady_clock::now() < end) {
    const int64_t before = clock.NowTicks();
    const int64_t h = HundredthsSinceMidnight(clock.LocalTime());
    if (clock.NowTicks() != before) continue;
    if (have && before == lastTick) {
      ASSERT_EQ(h, lastHundredths) << "a change inside tick " << before;
    } else if (have && before == lastTick + 1 && h > lastHundredths) {  // midnight aside
      EXPECT_TRUE(h - lastHundredths == 5 || h - lastHundredths == 6) << "step " << h - lastHundredths;
      ++steps;
    }
    have = true;
    lastTick = before;
    lastHundredths = h;
  }
  EXPECT_EQ(steps, 3) << "too few neighbouring ticks were read before the deadline";
}

// The animations' wait for the time of day to move on ends with the tick
// after the one it began in, also when it begins late in a tick (17 of its
// 22 units, some 42 ms in, when a hundredths clock would have moved on by
// less than 0.02 s at the next tick).
TEST(SdlClock, TimeOfDayStepWaitEndsWithTheNextTick) {
  SdlClock clock;
  SdlEventPump pump(clock, nullptr, nullptr);
  TimerEvent timer(clock);
  // A busy machine may wake a wait late, so a late end proves nothing; a wait
  // that always took two ticks would never end on the next one, however
  // often it is tried.
  int tries = 0;
  bool onTime = false;
  while (!onTime && tries++ < 200) {
    clock.WaitUntil((clock.NowTicks() + 1) * kUnitsPerTick + 17);
    const int64_t before = clock.NowTicks();
    const int64_t h = HundredthsSinceMidnight(clock.LocalTime());
    ASSERT_TRUE(WaitTimeOfDayStep(clock, pump, timer));
    EXPECT_NE(HundredthsSinceMidnight(clock.LocalTime()), h);
    const int64_t took = clock.NowTicks() - before;
    EXPECT_GE(took, 1);
    onTime = took == 1;
  }
  EXPECT_TRUE(onTime) << "no wait of " << tries << " ended with the next tick";
}

}  // namespace
}  // namespace kesp
