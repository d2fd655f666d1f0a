// The panel where play ends by itself and where the disc changes under the
// player: what the readout, the keypad and the tray show afterwards, and
// that the slider leaves a drive without a disc alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/replay/replay_fixture.h"

namespace kesp::testing {
namespace {

using replay::ReplayOptions;

ReplayOptions Disc(const std::string& disc) {
  ReplayOptions o;
  o.disc = disc;
  return o;
}

struct Area {
  int x1, y1, x2, y2;  // inclusive
  bool Holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The readout, the keypad with the ring its blanking touches, and the clock.
constexpr Area kReadout{285, 145, 435, 190};
constexpr Area kKeypadRing{464, 134, 606, 200};
constexpr Area kClockStrip{550, 0, 623, 20};
constexpr Area kSlider{500, 217, 601, 243};

// The first pixel of `area` where the shots differ, as "(x, y) a/b", or "".
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                            const Area& area, const std::vector<Area>& skip = {}) {
  for (int y = area.y1; y <= area.y2; ++y) {
    for (int x = area.x1; x <= area.x2; ++x) {
      bool skipped = false;
      for (const Area& s : skip) skipped = skipped || s.Holds(x, y);
      const int i = y * 640 + x;
      if (!skipped && a[i] != b[i]) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(a[i]) +
               "/" + std::to_string(b[i]);
      }
    }
  }
  return "";
}

// Play that runs off the disc's end stops, and the readout is the stopped
// one: 01 00:00, not the seconds of the last pass.
TEST_F(ReplayTest, ThePlayedOutDiscReadsAsStopped) {
  const struct {
    const char* name;
    const char* disc;
    const char* script;
  } cases[] = {
      {"three short tracks", "tracks:10,10,10", "wait 0.5\nshot before\nkey P\nwait 33\nshot after"},
      // Track 12 of the demo disc, then a click at the slider's end.
      {"a seek into the last track", "demo",
       "wait 0.5\nshot before\nkey @\nwait 1\nclick 593 230\nwait 8\nshot after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplayRun run = Replay(c.script, Disc(c.disc));
    ASSERT_EQ(run.code, 0) << run.error;
    ASSERT_FALSE(run.Plays().empty());
    const auto before = run.Shot("before"), after = run.Shot("after");
    EXPECT_EQ(FirstDifference(before, after, kReadout), "");
  }
}

// A disc changed while programmed play is paused: the keypad is the new
// disc's, as after any change of disc, not the old one's from before the
// programme.
TEST_F(ReplayTest, ADiscChangedDuringAPausedProgrammeKeepsItsKeypad) {
  const char* change = "eject\nwait 2\ninsert tracks:10,10\nwait 2\nshot changed\nkey 3\nwait 1";
  const ReplayRun plain = Replay(std::string("wait 0.5\n") + change, Disc("demo"));
  const ReplayRun paused =
      Replay(std::string("key G\nwait 0.3\nkey 3\nkey P\nwait 1\nkey A\nwait 0.5\n") + change,
             Disc("demo"));
  ASSERT_EQ(plain.code, 0) << plain.error;
  ASSERT_EQ(paused.code, 0) << paused.error;
  EXPECT_EQ(FirstDifference(plain.Shot("changed"), paused.Shot("changed"), kKeypadRing), "");
  // Key 3 is no track of the new disc: only the programme's play was asked.
  EXPECT_EQ(paused.Plays().size(), 1u);
}

// With the tray open after an eject during play, a click on the slider
// neither moves the knob nor asks the drive for anything.
TEST_F(ReplayTest, ASliderClickWithTheTrayOpenDoesNothing) {
  const ReplayRun run = Replay(
      "key P\nwait 1\neject\nwait 2\nshot open\nclick 560 230\nwait 0.5\nshot clicked\nwait 0.5",
      Disc("tracks:60,60"));
  ASSERT_EQ(run.code, 0) << run.error;
  // The plain start's stop (two requests) and the one before the play.
  EXPECT_EQ(run.Count("request 133"), 3);
  EXPECT_EQ(run.Plays().size(), 1u);
  EXPECT_EQ(FirstDifference(run.Shot("open"), run.Shot("clicked"), kSlider), "");
}

// After the tray has closed on a new disc, the panel outside the readout,
// the keypad and the clock is as it was before the tray opened: the tray,
// its emblem and the power button's top edge.
TEST_F(ReplayTest, TheClosedTrayLeavesThePanelWhole) {
  const ReplayRun run =
      Replay("wait 0.5\nshot before\neject\nwait 2\ninsert tracks:10,10,10\nwait 2\nshot after",
             Disc("tracks:20,20,20"));
  ASSERT_EQ(run.code, 0) << run.error;
  EXPECT_EQ(FirstDifference(run.Shot("before"), run.Shot("after"), Area{0, 0, 639, 479},
                            {kReadout, kKeypadRing, kClockStrip}),
            "");
}

}  // namespace
}  // namespace kesp::testing
