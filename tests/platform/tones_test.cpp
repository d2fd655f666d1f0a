#include <gtest/gtest.h>

#include <vector>

#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_speaker.h"
#include "platform/tones.h"

namespace kesp {
namespace {

struct TonesFixture : ::testing::Test {
  ScriptedClock clock;
  ScriptedSpeaker speaker{clock};
  Tones tones{speaker, clock};
};

TEST(TuneMath, OctaveTableShiftAndLengths) {
  struct Case {
    int octave, semitone, hz;
  } notes[] = {
      {6, 7, 6272},  // the click's G
      {6, 0, 4186},
      {5, 7, 3136},
      {0, 9, 110},   // 7040 >> 6
      {4, 1, 1109},  // 4435 >> 2 = 1108 rest 3: last bit out is 1
      {3, 11, 988},  // 7902 >> 3 = 987 rest 6: last bit out is 1
      {3, 8, 831},   // 6645 >> 3 = 830 rest 5: last bit out is 1
      {2, 0, 262},   // 4186 >> 4 = 261 rest 10: last bit out is 1
      {1, 2, 147},   // 4699 >> 5 = 146 rest 27: last bit out is 1
      {1, 0, 131},   // 4186 >> 5 = 130 rest 26: last bit out is 1
      {2, 3, 311},   // 4978 >> 4 = 311 rest 2: last bit out is 0
  };
  for (const auto& n : notes) EXPECT_EQ(NoteFrequency(n.octave, n.semitone), n.hz) << n.octave << "/" << n.semitone;
  EXPECT_EQ(NoteUnits(120, 18), 44);
  EXPECT_EQ(NoteUnits(120, 4), 200);
  EXPECT_EQ(ToneDivisor(6272), 190);
  EXPECT_EQ(ToneDivisor(3000), 397);
  EXPECT_EQ(ToneDivisor(30000), 39);
}

TEST(TuneParse, TheClickAndArticulations) {
  std::vector<ToneEntry> e;
  ASSERT_EQ(ParseTune(kClickTune, e), ServiceResult::kOk);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].divisor, 190);
  EXPECT_EQ(e[0].units, 38);
  EXPECT_EQ(e[1].divisor, 0);
  EXPECT_EQ(e[1].units, 5);

  ASSERT_EQ(ParseTune("ML o6 g18 MS g18 T240 L8 P8", e), ServiceResult::kOk);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].units, 44);  // legato: no gap
  EXPECT_EQ(e[1].units, 33);  // staccato: three quarters
  EXPECT_EQ(e[2].units, 11);
  EXPECT_EQ(e[3].divisor, 0);
  EXPECT_EQ(e[3].units, 50);

  for (const char* bad : {"o7g", "x", "g65", "l0", "t20", "o", "mq", "o0c-"}) {
    EXPECT_EQ(ParseTune(bad, e), ServiceResult::kIllegalFunctionCall) << bad;
    EXPECT_TRUE(e.empty()) << bad;
  }
}

TEST_F(TonesFixture, ClickSoundsAndWaitsUntilItsSilenceHasPassed) {
  clock.AdvanceTicks(3);
  tones.PlayClick();
  const auto& r = speaker.records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].startUnits, 66);
  EXPECT_EQ(r[0].divisor, 190);
  EXPECT_NEAR(r[0].frequencyHz, 6279.9, 0.1);
  EXPECT_EQ(r[0].units, 38);
  EXPECT_EQ(r[1].startUnits, 104);
  EXPECT_EQ(r[1].divisor, 0);
  EXPECT_EQ(r[1].units, 5);
  EXPECT_EQ(clock.NowUnits(), 66 + 43);  // about 107 ms later
}

// Each tone waits until the ones queued before it have sounded and returns
// while it sounds itself: the alarm's tones play back to back, and the caller
// goes on during the last one.
TEST_F(TonesFixture, AlarmTonesWaitForTheOnesBeforeThemAndPlayBackToBack) {
  const struct {
    int hz;
    double ticks;
    int64_t returnsAt;  // the clock when the call returns, in units
  } alarm[] = {{3000, 0.5, 0}, {30000, 2, 11},  {3000, 0.5, 55},
               {30000, 2, 66}, {3000, 4, 110},  {30000, 1, 198}};
  for (const auto& a : alarm) {
    EXPECT_EQ(tones.Sound(a.hz, a.ticks), ServiceResult::kOk);
    EXPECT_EQ(clock.NowUnits(), a.returnsAt) << a.hz << " " << a.ticks;
  }
  const auto& r = speaker.records();
  ASSERT_EQ(r.size(), 6u);
  const int32_t divisors[] = {397, 39, 397, 39, 397, 39};
  const int64_t units[] = {11, 44, 11, 44, 88, 22};
  int64_t start = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].divisor, divisors[i]) << i;
    EXPECT_EQ(r[i].units, units[i]) << i;
    EXPECT_EQ(r[i].startUnits, start) << i;
    start += units[i];
  }
  EXPECT_EQ(tones.QueueEnd(), 220);
  // A click after the alarm is queued behind it and waited for.
  tones.PlayClick();
  EXPECT_EQ(speaker.records()[6].startUnits, 220);
  EXPECT_EQ(clock.NowUnits(), 263);
  // A tone after the click waits for nothing: the click's silence is over.
  ASSERT_EQ(tones.Sound(1000, 1), ServiceResult::kOk);
  EXPECT_EQ(speaker.records().back().startUnits, 263);
  EXPECT_EQ(clock.NowUnits(), 263);
}

TEST_F(TonesFixture, RefusalsAndTheZeroLength) {
  for (auto [hz, ticks] : std::initializer_list<std::pair<int, double>>{
           {36, 1.0}, {32768, 1.0}, {440, -0.5}, {440, 70000.0}}) {
    EXPECT_EQ(tones.Sound(hz, ticks), ServiceResult::kIllegalFunctionCall) << hz << " " << ticks;
  }
  EXPECT_TRUE(speaker.records().empty());
  EXPECT_EQ(tones.Sound(37, 10), ServiceResult::kOk);
  EXPECT_EQ(tones.Sound(32767, 10), ServiceResult::kOk);  // returns at 220, sounding to 440
  EXPECT_EQ(tones.Sound(440, 0), ServiceResult::kOk);  // ends the sound, queues nothing
  EXPECT_EQ(speaker.records().size(), 2u);
  EXPECT_EQ(speaker.stops(), 1);
  EXPECT_EQ(tones.QueueEnd(), 220);
  ASSERT_EQ(tones.Sound(440, 1), ServiceResult::kOk);
  EXPECT_EQ(speaker.records().back().startUnits, 220);  // nothing left before it
}

}  // namespace
}  // namespace kesp
