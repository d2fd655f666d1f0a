#include <gtest/gtest.h>

#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_event_pump.h"
#include "platform/script/scripted_keyboard.h"
#include "platform/sleep.h"
#include "platform/timer.h"

namespace kesp {
namespace {

struct SleepFixture : ::testing::Test {
  ScriptedClock clock;
  ScriptedKeyboard keyboard;
  ScriptedEventPump pump{clock, keyboard};
  TimerEvent timer{clock};
  int deliveries = 0;
  void SetUp() override { timer.Setup(1, [this] { ++deliveries; }); }
};

TEST_F(SleepFixture, LastsEighteenTicksWithTheTimerOff) {
  clock.Advance(5);  // part way into a tick
  SleepOneSecond(clock, pump, keyboard, timer);
  EXPECT_EQ(clock.NowTicks(), 18);
  EXPECT_EQ(deliveries, 0);
}

TEST_F(SleepFixture, EndsOnATimerEventAndDeliversIt) {
  timer.On();
  clock.AdvanceTicks(10);
  SleepOneSecond(clock, pump, keyboard, timer);
  EXPECT_EQ(clock.NowTicks(), 18);
  EXPECT_EQ(deliveries, 1);
}

TEST_F(SleepFixture, EndsOnAKeyThatStaysForThePoll) {
  clock.SetWaitHandler([&](int64_t until) {
    clock.AdvanceTo(until);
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

}  // namespace
}  // namespace kesp
