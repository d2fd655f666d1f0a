/*
 * Checks the one-second sleep and the wait for the next time-of-day step on a scripted clock, so
 * each test runs in virtual time and can name the exact tick or unit where a wait ends. The
 * fixture ties clock, keyboard, event pump and timer together and counts timer deliveries. Setup
 * leaves the timer off, so a test that wants deliveries calls On first.
 */
#include <gtest/gtest.h>

#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_event_pump.h"
#include "platform/script/scripted_keyboard.h"
#include "platform/sleep.h"
#include "platform/timer.h"
#include "platform/waits.h"

namespace kesp {
namespace {

struct SleepFixture : ::testing::Test {
  ScriptedClock clock;
  ScriptedKeyboard keyboard;
  ScriptedEventPump pump{clock, keyboard};
  TimerEvent timer{clock};
  int deliveries = 0;
  void SetUp() override { ASSERT_EQ(timer.Setup(1, [this] { ++deliveries; }), ServiceResult::kOk); }
};

TEST_F(SleepFixture, LastsEighteenTicksWithTheTimerOff) {
  clock.Advance(5);  // part way into a tick
  SleepOneSecond(clock, pump, keyboard, timer);
  EXPECT_EQ(clock.NowTicks(), 18);
  EXPECT_EQ(deliveries, 0);
}

TEST_F(SleepFixture, EndsOnATimerEventAndDeliversIt) {
  timer.On();
  // The timer falls due at tick 18, 8 ticks into a sleep that would otherwise run to tick 28.
  clock.AdvanceTicks(10);
  SleepOneSecond(clock, pump, keyboard, timer);
  EXPECT_EQ(clock.NowTicks(), 18);
  EXPECT_EQ(deliveries, 1);
}

TEST_F(SleepFixture, EndsOnAKeyThatStaysForThePoll) {
  clock.SetWaitHandler([&](int64_t until) {
    clock.AdvanceTo(until);
    // Typed in the middle of the sleep, so the wait must notice the key without taking it: the
    // first Poll still returns it, the second finds nothing.
    if (clock.NowTicks() == 4) keyboard.Type("P");
  });
  SleepOneSecond(clock, pump, keyboard, timer);
  EXPECT_EQ(clock.NowTicks(), 4);
  EXPECT_EQ(keyboard.Poll(), "P");
  EXPECT_EQ(keyboard.Poll(), "");
}

TEST_F(SleepFixture, EndsAtOnceOnAQuitRequest) {
  pump.RequestQuit();
  SleepOneSecond(clock, pump, keyboard, timer);
  EXPECT_EQ(clock.NowUnits(), 0);
}

// The animations' short waits last until the time of day moves on, which is
// the next tick wherever in a tick they begin (on the PC and here alike).
TEST_F(SleepFixture, TimeOfDayStepWaitLastsUntilTheNextTick) {
  // Offsets within a 22-unit tick: its start, just after, the middle and its last unit.
  for (int64_t into : {0, 1, 11, 21}) {
    clock.SetTimeOfDay({23, 59, 59, 95});  // the first step crosses midnight
    clock.Advance(into);
    const int64_t tick = clock.NowTicks();
    EXPECT_TRUE(WaitTimeOfDayStep(clock, pump, timer));
    EXPECT_EQ(clock.NowUnits(), (tick + 1) * kUnitsPerTick) << into << " units into the tick";
    clock.AdvanceTicks(1);
  }
}

TEST_F(SleepFixture, TimeOfDayStepWaitDeliversTheTimerAndEndsOnAQuit) {
  timer.On();
  // One tick short of the 18-tick interval, so the step's end and the timer's due time coincide.
  clock.AdvanceTicks(17);
  EXPECT_TRUE(WaitTimeOfDayStep(clock, pump, timer));
  EXPECT_EQ(deliveries, 1) << "the tick that ends the wait is a delivery point";
  pump.RequestQuit();
  const int64_t before = clock.NowUnits();
  EXPECT_FALSE(WaitTimeOfDayStep(clock, pump, timer));
  EXPECT_EQ(clock.NowUnits(), before);
}

}  // namespace
}  // namespace kesp
