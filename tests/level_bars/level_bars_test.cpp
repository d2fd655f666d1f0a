// The spectrum bars: when a step draws a frame and when it wipes, how a
// column's dashes follow its random level, and the wipe's waits, against a
// scripted drive that answers the audio status.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "cd/audio.h"
#include "cd/disc_table.h"
#include "mouse/mouse.h"
#include "panel/clock_face.h"
#include "panel/level_bars.h"
#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_event_pump.h"
#include "platform/script/scripted_keyboard.h"
#include "tests/cd/fake_drive.h"

namespace kesp {
namespace {

constexpr uint32_t kModulus = 1u << 24;

// The generator state whose next fraction gives column level `level`
// (310-379): the fraction's numerator is the first with that level, and the
// state before it is found with the inverse of the multiplier modulo 2^24.
RandomState StateGiving(int level) {
  // Rounds level - 310 seventieths of 2^24 up to a whole numerator. For level 311 that is
  // (16777216 + 69) / 70 = 239675, and 239675 * 70 = 16777250 just passes 2^24, so the fraction
  // times 70 has the whole part 1.
  const uint64_t numerator = (uint64_t{static_cast<uint32_t>(level - 310)} * kModulus + 69) / 70;
  // An odd number is its own inverse modulo 8, so the start has three good bits, and the steps
  // give 6, 12, 24 and more. The unsigned arithmetic wraps at 2^32, a multiple of 2^24, so the low
  // 24 bits stay exact.
  uint32_t inverse = 214013;  // Newton's iteration doubles the good bits each step
  for (int i = 0; i < 5; ++i) inverse *= 2 - 214013 * inverse;
  // Undoes the generator's addition first and its multiplication after. Adding kModulus before the
  // subtraction keeps the value from going below zero when the numerator is smaller than 2531011,
  // as it is for level 310, whose numerator is 0.
  const uint32_t before = static_cast<uint32_t>((numerator + kModulus - 2531011) % kModulus);
  return RandomState{(before * inverse) % kModulus};
}

class SpectrumTest : public ::testing::Test {
 protected:
  // The mode must be set before the grid is drawn. Track 1 runs from 0:02 to 1:42 on the scripted
  // disc, which is the 100 seconds entered in the table; the cases below count their seconds left
  // from that length.
  void SetUp() override {
    ASSERT_EQ(SetMode(surface, 12), DrawResult::Ok);
    drive.LoadDisc(1, {testing::Msf(0, 2, 0), testing::Msf(1, 42, 0)}, testing::Msf(5, 0, 0));
    ASSERT_EQ(cd.CdInit(), 0);
    ShowBarGrid(surface, mouse, lower);
    disc.LastTrack = 2;
    disc.TrackLengthSec[1] = 100;
    disc.CurrentTrack = 1;
  }

  void SetDash(int column, int y, int colour) {
    const int x = kBarFirstX + kBarColumnStep * column;
    DrawLine(surface, At(x, y), At(x + 7, y), colour);
  }
  void LightAll() {
    for (int i = 0; i < kBarColumns; ++i)
      for (int y = kBarTopY; y <= kBarBottomY; y += kBarRowStep) SetDash(i, y, kBarLitColour);
  }
  // The colour of a whole dash, or -1 when its eight pixels differ.
  int Dash(int column, int y) const {
    const int x = kBarFirstX + kBarColumnStep * column;
    const int c = surface.Pixel(x, y);
    for (int px = x; px < x + 8; ++px)
      if (surface.Pixel(px, y) != c) return -1;
    return c;
  }
  // A row counts as dark when all its dashes are wholly in the unlit colour. A partly painted dash
  // gives -1 and so keeps its row from counting.
  int DarkRows() const {
    int rows = 0;
    for (int y = kBarTopY; y <= kBarBottomY; y += kBarRowStep) {
      bool dark = true;
      for (int i = 0; i < kBarColumns; ++i) dark = dark && Dash(i, y) == kBarUnlitColour;
      rows += dark;
    }
    return rows;
  }
  int StatusRequests() const {
    int n = 0;
    for (const std::string& k : drive.RequestKinds()) n += k == "3/15";
    return n;
  }
  void Step(int16_t wipeOnly) { SpectrumStep(services, state, wipeOnly); }

  testing::FakeDrive drive;
  CdAudio cd{drive};
  DiscTable disc;
  // Members are built in the order they stand: owned must come before the reference into it, and
  // services last, since it takes the members above it.
  std::unique_ptr<Surface> owned = std::make_unique<Surface>();
  Surface& surface = *owned;
  Mouse mouse{nullptr};
  LowerDisplayState lower;
  RandomState random;
  ScriptedClock clock;
  ScriptedKeyboard keyboard;
  ScriptedEventPump pump{clock, keyboard};
  TimerEvent timer{clock};
  SpectrumState state;
  SpectrumServices services{surface, cd, disc, random, clock, pump, timer};
};

// Track 1 is 100 seconds long, so 1:35 leaves 5 seconds and draws a frame, while 1:36 leaves 4 and
// wipes. Levels and dashes are put back before each case, so that a frame starts from 345 with all
// dashes lit and a wipe has something to clear.
TEST_F(SpectrumTest, DrawsAFrameOnlyWithMoreThanFourSecondsLeftUnpausedAndNotAskedToWipe) {
  const struct {
    int track, min, sec;
    uint16_t status;
    int16_t wipeOnly;
    bool frame;
    const char* why;
  } cases[] = {
      {1, 1, 35, 0, 0, true, "5 seconds left"},
      {1, 0, 0, 0, 0, true, "at the start"},
      {1, 1, 36, 0, 0, false, "4 seconds left"},
      {1, 1, 40, 0, 0, false, "at the end"},
      {1, 2, 0, 0, 0, false, "past the end"},
      {1, 0, 10, 1, 0, false, "paused"},
      {1, 0, 10, 0, 1, false, "asked to wipe"},
      {0, 0, 0, 0, 0, false, "no track: length 0"},
      {150, 0, 0, 0, 0, false, "a track number the table has no entry for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    disc.CurrentTrack = static_cast<int16_t>(c.track);
    disc.TrackMin = static_cast<int16_t>(c.min);
    disc.TrackSec = static_cast<int16_t>(c.sec);
    drive.audioStatusWord = c.status;
    state.BarLevel.fill(345);
    LightAll();
    // A copy of the generator runs beside the step's own. Equal states at the end show that the
    // step drew as many numbers as there are columns, and in column order, or the levels would
    // differ.
    RandomState expected = random;
    const int requestsBefore = StatusRequests();
    const int64_t ticksBefore = clock.NowTicks();

    Step(c.wipeOnly);

    EXPECT_EQ(StatusRequests(), requestsBefore + 1) << "the status is read on every step, also a wipe";
    if (c.frame) {
      EXPECT_EQ(clock.NowTicks(), ticksBefore) << "a frame does not wait";
      for (int i = 0; i < kBarColumns; ++i) {
        const int level = static_cast<int>(std::floor(double{RandomFraction(expected)} * 70)) + 310;
        EXPECT_EQ(state.BarLevel[i], level) << "column " << i;
        for (int y = kBarTopY; y <= kBarBottomY; y += kBarRowStep) {
          // All dashes start lit at level 345, so a level of 345 or more changes nothing visible.
          // A lower one clears from the top down to itself: level 330 leaves 295 to 330 unlit and
          // 335 to 380 lit.
          const bool unlit = level < 345 && y <= level;
          EXPECT_EQ(Dash(i, y), unlit ? kBarUnlitColour : kBarLitColour) << "column " << i << " y " << y;
        }
      }
      EXPECT_EQ(random.state, expected.state) << "one random draw per column";
    } else {
      EXPECT_EQ(DarkRows(), kBarRows);
      EXPECT_EQ(clock.NowTicks() - ticksBefore, kBarRows) << "one clock step after each row";
      EXPECT_EQ(random.state, expected.state) << "a wipe draws no random numbers";
      for (int i = 0; i < kBarColumns; ++i) EXPECT_EQ(state.BarLevel[i], 345) << "levels are kept";
    }
  }
}

// A level below the previous one clears dashes from the top; an equal or higher one lights them
// from the bottom. Rows lie 5 apart, so 379 after 0 reaches just the row at 380, and 340 after 341
// clears 340 and leaves 345 as the top lit row.
TEST_F(SpectrumTest, AColumnFollowsItsLevelFromTheLevelBefore) {
  const struct {
    int previous, level;
    bool litBefore;
    int firstLit;  // the top of the lit run afterwards; 385 for none
    const char* why;
  } cases[] = {
      {0, 379, false, 380, "379 after 0 lights only the bottom row"},
      {0, 310, false, 310, "310 after 0 lights from the bottom up to 310"},
      {379, 310, true, 315, "310 after 379 unlights 295 to 310"},
      {340, 340, false, 340, "the same level lights from 380 up to it"},
      {341, 340, true, 345, "a lower level unlights down to it, its own row included"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    for (int y = kBarTopY; y <= kBarBottomY; y += kBarRowStep) {
      SetDash(0, y, c.litBefore ? kBarLitColour : kBarUnlitColour);
    }
    state.BarLevel[0] = static_cast<int16_t>(c.previous);
    // Column 0 takes the first number drawn, so the chosen state settles this column's level; the
    // other columns get whatever follows.
    random = StateGiving(c.level);
    Step(0);
    EXPECT_EQ(state.BarLevel[0], c.level);
    for (int y = kBarTopY; y <= kBarBottomY; y += kBarRowStep) {
      EXPECT_EQ(Dash(0, y), y >= c.firstLit ? kBarLitColour : kBarUnlitColour) << "y " << y;
    }
  }
  // Dashes are eight pixels: the ground shows on either side.
  EXPECT_EQ(surface.Pixel(179, 380), 8);
  EXPECT_EQ(surface.Pixel(188, 380), 8);
  // The first step fills the table of column positions: 19 entries 15 pixels apart, the last at
  // 180 + 18 * 15 = 450.
  EXPECT_EQ(state.BarXFilled, 1);
  EXPECT_EQ(state.BarX[0], 180);
  EXPECT_EQ(state.BarX[18], 450);
}

// The wipe waits one tick after each row and lets the timer run in that wait, so the handler sees
// a half-finished wipe: 9 rows dark at tick 18. The end at 9 + 18 = 27 ticks shows that handling
// the event adds no wait of its own.
TEST_F(SpectrumTest, TheWipeDeliversTheTimerEventBetweenItsRows) {
  int darkRowsAtTick = -1;
  ASSERT_EQ(timer.Setup(1, [&] { darkRowsAtTick = DarkRows(); }), ServiceResult::kOk);
  timer.On();
  clock.AdvanceTicks(9);  // the event falls due 9 ticks into the wipe
  LightAll();
  Step(1);
  EXPECT_EQ(darkRowsAtTick, 9);
  EXPECT_EQ(DarkRows(), kBarRows);
  EXPECT_EQ(clock.NowTicks(), 9 + kBarRows);
}

// The quit arrives at tick 18 with 9 rows dark. The other 9 are still cleared, so the display is
// not left half wiped, but the clock stands still from there.
TEST_F(SpectrumTest, AQuitDuringTheWipeFinishesTheRowsWithoutWaiting) {
  ASSERT_EQ(timer.Setup(1, [&] { pump.RequestQuit(); }), ServiceResult::kOk);
  timer.On();
  clock.AdvanceTicks(9);
  LightAll();
  Step(1);
  EXPECT_EQ(DarkRows(), kBarRows);
  EXPECT_EQ(clock.NowTicks(), 18) << "no waits after the quit request";
}

}  // namespace
}  // namespace kesp
