// "/P" opens the panel without touching a disc that plays: the one-second look
// sees the disc move and shows Play, and nothing is asked of the drive but
// its state. Here the drive was started before the player, by another
// program's CD layer on the same drive.
#include <gtest/gtest.h>

#include <cmath>

#include "app/kesp.h"
#include "cd/audio.h"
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
#include "platform/script/text_cells.h"

namespace kesp::testing {
namespace {

// Counts the requests of one command code that reach the drive.
class CountingMultiplex : public Multiplex {
 public:
  explicit CountingMultiplex(Multiplex& inner) : inner_(inner) {}
  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer) override {
    const RequestReader in(memory);
    if (regs.ax == kSendRequest) {
      if (in.Command() == kCommandStopAudio) ++stops;
      if (in.Command() == kCommandPlayAudio) ++plays;
    }
    inner_.Interrupt2F(regs, memory, transfer);
  }
  int stops = 0, plays = 0;

 private:
  Multiplex& inner_;
};

struct KeepRun {
  int stops = 0, plays = 0;
  drive::PlayState state;
  uint8_t track = 0;
  std::array<uint8_t, 640 * 480> pixels{};
};

KeepRun KeepDiscStart(bool playing) {
  ScriptedClock clock(TimeOfDay{10, 0, 0, 0});
  HeadlessDisplay display(true);
  ScriptedMouse mouse(true);
  ScriptedKeyboard keyboard;
  ScriptedEventPump pump(clock, keyboard);
  ScriptedSpeaker speaker(clock);
  ScriptTextCells text;
  drive::DriveEngine engine(drive::MakeToneDisc({30, 30, 30}).value());
  drive::EngineMultiplex inner(engine);
  if (playing) {
    CdAudio other(inner);
    EXPECT_EQ(other.CdInit(), 0);
    EXPECT_EQ(other.CdPlay(2, 5, -1), 0);
    // Half a second in: the look of a little under a second (18 ticks) sees
    // the seconds move on. A disc that stood right at the start of a second
    // could look still to it, as on the PC.
    engine.Advance(22050);
  }
  CountingMultiplex multiplex(inner);
  Platform platform{display, &mouse, keyboard, pump, speaker, clock, text, multiplex};
  uint64_t pairs = 0;
  clock.SetAdvanceListener([&](int64_t now) {
    const auto due = static_cast<uint64_t>(std::floor(now * 44100.0 / kUnitsPerSecond));
    engine.Advance(due - pairs);
    pairs = due;
  });
  KeepRun run;
  clock.SetWaitHandler([&](int64_t until) {
    clock.AdvanceTo(until);
    if (clock.NowUnits() > 3 * kUnitsPerSecond && run.pixels[0] == 0) {
      run.pixels = display.LatestPixels();
      pump.RequestQuit();
    }
  });
  EXPECT_EQ(RunKesp(platform, "/P"), 0);
  run.stops = multiplex.stops;
  run.plays = multiplex.plays;
  run.state = engine.Status().state;
  run.track = engine.Status().track;
  return run;
}

TEST(KeepDiscStart, APlayingDiscPlaysOnAndThePanelShowsIt) {
  const KeepRun run = KeepDiscStart(true);
  EXPECT_EQ(run.stops, 0);
  EXPECT_EQ(run.plays, 0);
  EXPECT_EQ(run.state, drive::PlayState::kPlaying);
  EXPECT_EQ(run.track, 2);
  // The play symbol in the mode window and the Play button pressed (its
  // top edge dark).
  EXPECT_EQ(run.pixels[166 * 640 + 300], 10);
  EXPECT_EQ(run.pixels[219 * 640 + 275], 8);
}

TEST(KeepDiscStart, AStoppedDiscIsLeftAlone) {
  const KeepRun run = KeepDiscStart(false);
  EXPECT_EQ(run.stops, 0);
  EXPECT_EQ(run.plays, 0);
  EXPECT_EQ(run.state, drive::PlayState::kStopped);
  EXPECT_EQ(run.pixels[166 * 640 + 300], 1) << "no play symbol";
  EXPECT_EQ(run.pixels[219 * 640 + 275], 3) << "Play raised";
}

}  // namespace
}  // namespace kesp::testing
