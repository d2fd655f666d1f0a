#include <gtest/gtest.h>

#include <vector>

#include "platform/random.h"
#include "platform/script/scripted_clock.h"
#include "platform/time_of_day.h"

namespace kesp {
namespace {

TEST(TimeOfDayText, RoundsHundredthsAndCarriesWithoutWrappingTheHour) {
  struct Case {
    TimeOfDay t;
    const char* text;
  } cases[] = {
      {{12, 34, 56, 49}, "12:34:56"}, {{12, 34, 56, 50}, "12:34:57"},
      {{12, 59, 59, 75}, "13:00:00"}, {{9, 5, 7, 0}, "09:05:07"},
      {{0, 0, 0, 0}, "00:00:00"},     {{23, 59, 59, 49}, "23:59:59"},
      {{23, 59, 59, 50}, "24:00:00"}, {{10, 14, 59, 99}, "10:15:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeOfDayText(c.t), c.text) << c.text;
}

TEST(SecondsSinceMidnight, CountsHundredthsAsASingle) {
  EXPECT_EQ(SecondsSinceMidnight({0, 0, 0, 0}), 0.0f);
  EXPECT_EQ(SecondsSinceMidnight({12, 0, 0, 25}), 43200.25f);
  EXPECT_EQ(SecondsSinceMidnight({23, 59, 59, 99}), 86399.99f);
}

TEST(Random, SequenceFromTheStartStateAndAfterSeeding) {
  RandomState r;
  const uint32_t start[] = {1547971, 5541498, 7297877};
  for (uint32_t s : start) {
    EXPECT_EQ(RandomFraction(r), static_cast<float>(s) / 16777216.0f);
    EXPECT_EQ(r.state, s);
  }
  SeedRandom(r, SecondsSinceMidnight({12, 0, 0, 25}));
  EXPECT_EQ(r.state, 0x58ED55u);  // the double's top words 40E5h ^ 1808h, low byte kept
  const uint32_t seeded[] = {2452164, 6188663, 13102942, 8243369};
  for (uint32_t s : seeded) EXPECT_EQ(RandomFraction(r), static_cast<float>(s) / 16777216.0f);
}

TEST(Random, FractionsStayBelowOneAndSpreadEvenly) {
  RandomState r;
  int buckets[10] = {};
  for (int i = 0; i < 100000; ++i) {
    const float f = RandomFraction(r);
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    ++buckets[static_cast<int>(f * 10)];
  }
  for (int b : buckets) EXPECT_NEAR(b, 10000, 500);
}

TEST(ScriptedClock, TimeOfDayStepsWithTheTicksAndWrapsAtMidnight) {
  ScriptedClock clock({23, 59, 59, 0});
  clock.Advance(21);  // the last unit of the first tick: no step yet
  EXPECT_EQ(clock.LocalTime().hundredths, 0);
  clock.Advance(1);
  EXPECT_EQ(clock.LocalTime().hundredths, 5);
  clock.AdvanceTicks(8);  // 9 ticks: 0.494 s
  EXPECT_EQ(clock.LocalTime().hundredths, 49);
  EXPECT_EQ(TimeOfDayText(clock.LocalTime()), "23:59:59");
  clock.AdvanceTicks(1);
  EXPECT_EQ(clock.LocalTime().hundredths, 54);
  EXPECT_EQ(TimeOfDayText(clock.LocalTime()), "24:00:00");
  clock.AdvanceTicks(9);  // 19 ticks: 1.0436 s, past midnight
  const TimeOfDay t = clock.LocalTime();
  EXPECT_EQ(t.hours, 0);
  EXPECT_EQ(t.minutes, 0);
  EXPECT_EQ(t.seconds, 0);
  EXPECT_EQ(t.hundredths, 4);
}

// Read at every unit of virtual time, the time of day changes exactly when
// the tick count does, by 5 or 6 hundredths, and a day's ticks (1573040, as
// the PC's clock counts them) come to a day less a tenth of a second.
TEST(ScriptedClock, TimeOfDayChangesOnlyOnATickAndByOneTicksWorth) {
  ScriptedClock clock({10, 20, 30, 40});
  clock.Advance(7);  // set part way into a tick
  clock.SetTimeOfDay({10, 20, 30, 40});
  int64_t tick = clock.NowTicks();
  int64_t last = HundredthsSinceMidnight(clock.LocalTime());
  EXPECT_EQ(last, HundredthsSinceMidnight({10, 20, 30, 40}));
  for (int u = 0; u < 1000 * 22; ++u) {
    clock.Advance(1);
    const int64_t now = HundredthsSinceMidnight(clock.LocalTime());
    if (clock.NowTicks() == tick) {
      ASSERT_EQ(now, last) << "a change inside tick " << tick;
    } else {
      ASSERT_TRUE(now - last == 5 || now - last == 6) << "step " << now - last << " at tick " << tick;
      tick = clock.NowTicks();
      last = now;
    }
  }
  ScriptedClock day;
  day.AdvanceTicks(0x1800B0);
  EXPECT_EQ(HundredthsSinceMidnight(day.LocalTime()), 8639991);
}

TEST(ScriptedClock, WaitsGoThroughTheHandlerAndAlwaysMakeProgress) {
  ScriptedClock clock;
  std::vector<int64_t> asked;
  clock.SetWaitHandler([&](int64_t until) {
    asked.push_back(until);
    if (asked.size() == 1) clock.AdvanceTo(until / 2);  // the script stops early
  });
  clock.WaitUntil(100);
  EXPECT_EQ(clock.NowUnits(), 50);
  clock.WaitUntil(100);  // the handler leaves the clock alone: it jumps
  EXPECT_EQ(clock.NowUnits(), 100);
  clock.WaitUntil(40);  // already past: no wait
  EXPECT_EQ(asked, (std::vector<int64_t>{100, 100}));
}

}  // namespace
}  // namespace kesp
