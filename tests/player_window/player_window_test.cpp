// The player in the real window against a real drive service: the window
// shows what the replay shows at the moments that tell the state (the parts
// that do not depend on how long the disc has played), the drive does what
// was asked, the disc plays on after kesp has ended, and a service that goes
// away and comes back leaves the panel standing and then carrying on.
#include <gtest/gtest.h>

#include <thread>

#include "tests/player_window/window_rig.h"

namespace kesp::testing {
namespace {

// Captures into `later` until its clock strip differs from `from`'s: the
// panel has drawn the time of day anew since `from`, so whatever else it
// would redraw has had its turn too. False when a hung run gives up.
template <class CaptureFn>
bool CaptureOnceTheClockMoves(CaptureFn capture, const Rgb& from, Rgb& later) {
  const auto deadline = std::chrono::steady_clock::now() + kHungRun;
  while (std::chrono::steady_clock::now() < deadline) {
    if (capture(later) && CountDifferences(from, later, kTimeOfDayArea) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The time played beside the track number, and the slider: both follow the
// time the disc has played, which differs between the window and the replay.
constexpr Rect kTimePlayed{359, 155, 436, 182};
constexpr Rect kSlider{500, 214, 603, 246};

// The same steps with the mouse as the window gets them; each shot a while
// after its click, when the panel has settled.
constexpr const char* kMouseScript =
    "wait 0.5\nshot first\n"
    "click 275 230\nwait 1.5\nshot playing\n"
    "click 513 145\nwait 1.5\nshot track\n"
    "click 325 230\nwait 1\nshot paused\nwait 1\nshot paused-still\n"
    "click 225 230\nwait 1.5\nshot stopped\n";

// With the keys the pointer stays where the panel put it, (330, 260).
constexpr const char* kKeyScript =
    "wait 0.5\nshot first\n"
    "key P\nwait 1.5\nshot playing\n"
    "key 3\nwait 1.5\nshot track\n";

TEST_F(DesktopTest, PlayTrackPauseStopThenQuitWhilePlaying) {
  Shots ref;
  ASSERT_NO_FATAL_FAILURE(StartOnReference(kMouseScript, 6, ref));

  // Play: the Play button pressed and the play symbol.
  Click(275, 230);
  EXPECT_TRUE(ShowsLike(ref["playing"], "playing", {kButtons, kSymbols}));
  EXPECT_TRUE(StatusSays("playing, track 1 "));

  // Track key 3 on the keypad, while playing.
  Click(513, 145);
  EXPECT_TRUE(ShowsLike(ref["track"], "track", {kTrackNumber, kKeypad, kButtons, kSymbols}));
  EXPECT_TRUE(StatusSays("playing, track 3 "));

  // Pause: the pause button pressed and the pause symbol beside the play
  // symbol; once the bars are wiped (about a second) the panel is the
  // replay's but for the time played, and it stands still.
  Click(325, 230);
  EXPECT_TRUE(ShowsLike(ref["paused"], "paused", {kButtons, kSymbols}));
  EXPECT_TRUE(StatusSays("paused"));
  EXPECT_TRUE(ShowsLike(ref["paused-still"], "paused-still", {kWholePanel}, {kTimeOfDayArea, kTimePlayed, kSlider}));
  const auto capture = [this](Rgb& rgb) { return Capture(rgb); };
  Rgb a, b;
  ASSERT_TRUE(Capture(a));
  ASSERT_TRUE(CaptureOnceTheClockMoves(capture, a, b));
  EXPECT_EQ(CountDifferences(a, b, kWholePanel, {kTimeOfDayArea}), 0) << "the panel moves while paused";

  // Stop: everything as the replay has it, the mode window reading 01 00:00.
  Click(225, 230);
  EXPECT_TRUE(ShowsLike(ref["stopped"], "stopped"));
  EXPECT_TRUE(StatusSays("stopped"));

  // Play again from the keyboard, then Q: the disc plays on after kesp.
  Key("p");
  EXPECT_TRUE(StatusSays("playing, track 1 "));
  Key("q");
  EXPECT_EQ(WaitKespEnd(), 0);
  ExpectQuitPath(KespOutput());
  EXPECT_FALSE(WindowExists());
  const std::string atEnd = Status();
  EXPECT_NE(StatusAfter(atEnd), atEnd) << "the disc stands still after kesp ended";
  EXPECT_TRUE(StatusSays("playing, track 1 "));
}

TEST_F(DesktopTest, ClosingTheWindowWhilePlayingLeavesTheDiscPlaying) {
  Shots ref;
  ASSERT_NO_FATAL_FAILURE(StartOnReference(kKeyScript, 3, ref));
  Key("3");
  EXPECT_TRUE(ShowsLike(ref["track"], "track", {kTrackNumber, kButtons, kSymbols}));
  EXPECT_TRUE(StatusSays("playing, track 3 "));

  CloseWindow();
  EXPECT_EQ(WaitKespEnd(), 0);
  ExpectQuitPath(KespOutput());
  EXPECT_TRUE(StatusSays("playing, track 3 "));
}

TEST_F(DesktopTest, ServiceGoneStandsStillAndCarriesOnWhenBack) {
  Shots ref;
  ASSERT_NO_FATAL_FAILURE(StartOnReference(kKeyScript, 3, ref));
  Key("p");
  EXPECT_TRUE(ShowsLike(ref["playing"], "playing", {kButtons, kSymbols}));
  EXPECT_TRUE(StatusSays("playing, track 1 "));

  // The drive stops answering: the bars and the readout stand still, kesp
  // keeps running. The panel comes to a stand once it has met the missing
  // drive, which a loaded machine may make it do a clock tick or more after
  // the unload: the panel is waited for until two clock ticks in a row show
  // it the same (a panel that goes on moving never does, and the deadline
  // that only ends a hung run fails it); from then on nothing else moves,
  // over the next tick too.
  ASSERT_NO_FATAL_FAILURE(UnloadService());
  const auto capture = [this](Rgb& rgb) { return Capture(rgb); };
  Rgb a, b;
  ASSERT_TRUE(Capture(a));
  int moved = -1;
  for (const auto deadline = std::chrono::steady_clock::now() + kHungRun;
       moved != 0 && std::chrono::steady_clock::now() < deadline; a = b) {
    ASSERT_TRUE(CaptureOnceTheClockMoves(capture, a, b));
    moved = CountDifferences(a, b, kWholePanel, {kTimeOfDayArea});
  }
  ASSERT_EQ(moved, 0) << "the panel moves without a drive";
  Rgb c;
  ASSERT_TRUE(CaptureOnceTheClockMoves(capture, b, c));
  EXPECT_EQ(CountDifferences(b, c, kWholePanel, {kTimeOfDayArea}), 0) << "the panel moves again without a drive";
  EXPECT_EQ(WaitKespEnd(std::chrono::milliseconds(0)), -1) << "kesp ended when the service went";

  // A service again (a fresh one, its disc stopped): a new disc to the
  // panel, which shows it as the tray going out and in and then stands
  // Stopped, as at its start; it takes the next command to the new service.
  ASSERT_NO_FATAL_FAILURE(StartService());
  EXPECT_TRUE(ShowsLike(ref["first"], "back", {kTrackNumber, kKeypad, kButtons, kSymbols}, {kTimeOfDayArea},
                        kHungRun));
  Key("3");
  EXPECT_TRUE(StatusSays("playing, track 3 "));
  EXPECT_TRUE(ShowsLike(ref["track"], "track", {kTrackNumber, kButtons, kSymbols}));
  Key("q");
  EXPECT_EQ(WaitKespEnd(), 0);
  ExpectQuitPath(KespOutput());
}

TEST_F(DesktopTest, WindowClosesWhileTheDriveIsNotAnswering) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(StartKesp());
  Rgb shown;
  ASSERT_TRUE(Capture(shown));
  ASSERT_NO_FATAL_FAILURE(UnloadService());
  // The panel has met the missing drive once its clock has moved on.
  Rgb later;
  ASSERT_TRUE(CaptureOnceTheClockMoves([this](Rgb& rgb) { return Capture(rgb); }, shown, later));
  CloseWindow();
  EXPECT_EQ(WaitKespEnd(), 0);
  ExpectQuitPath(KespOutput());
  EXPECT_FALSE(WindowExists());
}

}  // namespace
}  // namespace kesp::testing
