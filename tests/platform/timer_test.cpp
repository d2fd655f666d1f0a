#include <gtest/gtest.h>

#include <vector>

#include "platform/script/scripted_clock.h"
#include "platform/timer.h"

namespace kesp {
namespace {

// A timer whose handler notes the virtual tick of every delivery.
struct TimerFixture : ::testing::Test {
  ScriptedClock clock;
  TimerEvent timer{clock};
  std::vector<int64_t> deliveries;

  void SetUp() override {
    ASSERT_EQ(timer.Setup(1, [this] { deliveries.push_back(clock.NowTicks()); }),
              ServiceResult::kOk);
  }
  // Runs the clock tick by tick with a delivery point after each tick.
  void RunTicks(int n) {
    for (int i = 0; i < n; ++i) {
      clock.AdvanceTicks(1);
      timer.Deliver();
    }
  }
};

TEST(TimerInterval, EighteenPerSecondPlusAFifthRounded) {
  struct Case {
    int seconds;
    int64_t ticks;
  } cases[] = {{1, 18}, {2, 36}, {3, 55}, {4, 73}, {5, 91}, {7, 127}, {8, 146}, {12, 218}, {13, 237}, {86400, 1572480}};
  for (const Case& c : cases) EXPECT_EQ(TimerEvent::IntervalTicks(c.seconds), c.ticks) << c.seconds;
}

TEST(TimerSetup, RefusesIntervalsOutsideOneSecondToOneDay) {
  ScriptedClock clock;
  TimerEvent timer{clock};
  for (int bad : {0, -1, 86401}) {
    EXPECT_EQ(timer.Setup(bad, [] {}), ServiceResult::kIllegalFunctionCall) << bad;
  }
  EXPECT_STREQ(ServiceResultText(ServiceResult::kIllegalFunctionCall), "Illegal function call");
  EXPECT_EQ(timer.Setup(86400, [] {}), ServiceResult::kOk);
  EXPECT_EQ(timer.mode(), TimerMode::kOff);
}

TEST_F(TimerFixture, OnDeliversEveryEighteenTicks) {
  RunTicks(5);  // off: nothing counts
  timer.On();
  RunTicks(60);
  EXPECT_EQ(deliveries, (std::vector<int64_t>{23, 41, 59}));
}

TEST_F(TimerFixture, HeldThreeSecondsThenOnDeliversOnceAtOnceThenFromTheCountdown) {
  timer.On();
  RunTicks(10);  // countdown stands at 8
  timer.Hold();
  RunTicks(55);  // three seconds: falls due at ticks 18, 36 and 54, none delivered
  EXPECT_TRUE(deliveries.empty());
  EXPECT_TRUE(timer.pending());
  EXPECT_EQ(timer.countdown(), 7);
  timer.On();
  timer.Deliver();
  timer.Deliver();
  EXPECT_EQ(deliveries, (std::vector<int64_t>{65}));
  RunTicks(40);
  EXPECT_EQ(deliveries, (std::vector<int64_t>{65, 72, 90}));
}

TEST_F(TimerFixture, OffDropsThePendingEventAndOnStartsAfresh) {
  timer.On();
  clock.AdvanceTicks(20);  // due, not yet delivered
  timer.Off();
  clock.AdvanceTicks(100);
  timer.On();
  timer.Deliver();
  EXPECT_TRUE(deliveries.empty());
  RunTicks(18);
  EXPECT_EQ(deliveries, (std::vector<int64_t>{138}));
}

TEST_F(TimerFixture, HoldFromOffStartsTheCountdown) {
  clock.AdvanceTicks(7);
  timer.Hold();
  clock.AdvanceTicks(17);
  EXPECT_FALSE(timer.pending());
  clock.AdvanceTicks(1);
  EXPECT_FALSE(timer.Due());  // pending, but held
  EXPECT_TRUE(timer.pending());
}

TEST_F(TimerFixture, ALongGapWithoutDeliveryPointsGivesOneEvent) {
  timer.On();
  clock.AdvanceTicks(18 * 5 + 4);
  timer.Deliver();
  timer.Deliver();
  EXPECT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(timer.countdown(), 14);
}

TEST(TimerReentry, ADeliveryPointInsideTheHandlerDoesNotReenter) {
  ScriptedClock clock;
  TimerEvent timer{clock};
  int depth = 0, maxDepth = 0, runs = 0;
  const ServiceResult set = timer.Setup(1, [&] {
    ++runs;
    maxDepth = std::max(maxDepth, ++depth);
    // The handler's own drawing is full of delivery points; the clock
    // passes another interval meanwhile.
    clock.AdvanceTicks(18);
    timer.Deliver();
    --depth;
  });
  ASSERT_EQ(set, ServiceResult::kOk);
  timer.On();
  clock.AdvanceTicks(18);
  timer.Deliver();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_TRUE(timer.Due());  // fell due while running: the next point delivers it
  timer.Deliver();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace kesp
