// The clock's timer event may run at any delivery point of the player's
// loops: the top of every pass and inside every wait. This runs a drawing-
// heavy sequence (play, the repeat labels, pause, stop, the tray out and back
// in, the programming screen and programmed play, the picture) twice on the
// scripted platform: once with the timer falling due at every delivery point
// after a wait, once with it falling due only every 18 ticks as on the PC.
// The drive holds still in both runs, so apart from the clock strip every
// frame must come out the same.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/kesp.h"
#include "drive/disc.h"
#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "platform/platform.h"
#include "platform/script/headless_display.h"
#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_event_pump.h"
#include "platform/script/scripted_keyboard.h"
#include "platform/script/scripted_mouse.h"
#include "platform/script/scripted_speaker.h"
#include "platform/script/scripted_keyboard.h"
#include "platform/script/text_cells.h"

namespace kesp::testing {
namespace {

using Frame = std::array<uint8_t, 640 * 480>;

// What happens at a wait of the player: a key typed, the disc taken out or
// put back, or the window closed.
struct Action {
  int wait;  // the number of the wait at which it happens
  std::string key;
  enum { kKey, kEject, kInsert, kClose } kind = kKey;
};

std::vector<Frame> RunSequence(int64_t ticksPerWait) {
  ScriptedClock clock(TimeOfDay{10, 0, 0, 0});
  HeadlessDisplay display(true);
  ScriptedMouse mouse(true);
  ScriptedKeyboard keyboard;
  ScriptedEventPump pump(clock, keyboard);
  ScriptedSpeaker speaker(clock);
  ScriptTextCells text;
  drive::DriveEngine engine(drive::MakeToneDisc({30, 30, 30, 30}).value());
  drive::EngineMultiplex multiplex(engine);
  Platform platform{display, &mouse, keyboard, pump, speaker, clock, text, multiplex};

  std::vector<Action> actions;
  int at = 10;
  const auto key = [&](const std::string& k, int gap = 6) {
    actions.push_back({at, k});
    at += gap;
  };
  for (const char* k : {"P", "R", "R", "R", "R", "3", "A", "A", "Z", "S"}) key(k);
  actions.push_back({at, "", Action::kEject});
  at += 40;
  actions.push_back({at, "", Action::kInsert});
  at += 40;
  for (const char* k : {"G", "3", "1", "4", "P", "R", "2", "Z", "S", "T", "T"}) key(k);
  actions.push_back({at + 10, "", Action::kClose});

  std::vector<Frame> frames;
  int waits = 0;
  size_t next = 0;
  clock.SetWaitHandler([&](int64_t until) {
    ++waits;
    while (next < actions.size() && actions[next].wait <= waits) {
      const Action& a = actions[next++];
      frames.push_back(display.LatestPixels());
      switch (a.kind) {
        case Action::kKey:
          keyboard.Type(a.key);
          break;
        case Action::kEject:
          engine.Eject();
          break;
        case Action::kInsert:
          engine.Load(drive::MakeToneDisc({30, 30, 30, 30}).value());
          break;
        case Action::kClose:
          pump.RequestQuit();
          break;
      }
    }
    clock.AdvanceTo(std::max(until, clock.NowUnits() + ticksPerWait * kUnitsPerTick));
  });
  EXPECT_EQ(RunKesp(platform, ""), 0);
  EXPECT_EQ(next, actions.size()) << "the run ended before its last action";
  frames.push_back(display.LatestPixels());
  return frames;
}

TEST(ClockBetweenDrawings, PanelIsTheSameWithTheTimerDueAtEveryPoint) {
  const std::vector<Frame> calm = RunSequence(1);
  const std::vector<Frame> busy = RunSequence(18);
  ASSERT_EQ(calm.size(), busy.size());
  for (size_t f = 0; f < calm.size(); ++f) {
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (x >= 550 && y <= 20) continue;  // the clock strip
        if (calm[f][y * 640 + x] != busy[f][y * 640 + x] && differing++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
    EXPECT_EQ(differing, 0) << "frame " << f << " differs first at (" << firstX << ", " << firstY << ")";
  }
  // The busy run really drew the clock: its strip is not black.
  int lit = 0;
  for (int y = 5; y <= 17; ++y) {
    for (int x = 554; x <= 623; ++x) lit += busy[2][y * 640 + x] == 10;
  }
  EXPECT_GT(lit, 0);
}

}  // namespace
}  // namespace kesp::testing
