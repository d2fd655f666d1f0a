// The panel in the real window while the desktop's media controls act on the
// drive: playerctl on a private session bus talks to the real mscdex's MPRIS
// player, and the window shows each change as the replay shows the panel's own
// command for it. Then the window is closed while the disc plays and the
// menu's launcher opens KESP again, which leaves the music playing.
#include <cstdlib>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/player_window/window_rig.h"

namespace kesp::testing {
namespace {

// The panel's own commands for what playerctl does below: the pictures the
// window must come to show.
constexpr const char* kOwnCommands =
    "wait 0.5\nshot first\n"
    "key P\nwait 1.5\nshot playing\n"
    "key A\nwait 1\nshot paused\n"
    "key A\nwait 1\nshot resumed\n"
    "key 2\nwait 1.5\nshot next\n"
    "key S\nwait 1.5\nshot stopped\n";

class ControllersWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* tool : {"dbus-daemon", "playerctl"}) {
      if (RunProgram({"sh", "-c", std::string("command -v ") + tool}) != 0)
        GTEST_SKIP() << tool << " is not installed; the media controls are not tested with the window";
    }
    // A session bus of the test's own; the address comes on descriptor 3.
    const std::string address =
        bus_.StartForLine({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"});
    ASSERT_FALSE(address.empty()) << "no session bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override {
    DesktopTest::TearDown();
    bus_.Stop();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  // playerctl on the drive's player; true when it ran and succeeded.
  bool Control(const std::string& what) { return RunProgram({"playerctl", "-p", "kesp", what}) == 0; }

  // Waits until the service's player is on the bus.
  void WaitForPlayer() {
    const auto deadline = std::chrono::steady_clock::now() + kHungRun;
    for (;;) {
      std::string players;
      if (RunProgram({"playerctl", "-l"}, &players) == 0 && players.find("kesp") != std::string::npos) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "mscdex's player is not on the bus";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  Child bus_;
};

TEST_F(ControllersWindowTest, PlayPauseNextStopFromTheMediaControlsShowInTheWindow) {
  Shots ref;
  ASSERT_NO_FATAL_FAILURE(StartOnReference(kOwnCommands, 6, ref));
  ASSERT_NO_FATAL_FAILURE(WaitForPlayer());

  ASSERT_TRUE(Control("play"));
  EXPECT_TRUE(StatusSays("playing, track 1 "));
  EXPECT_TRUE(ShowsLike(ref["playing"], "mpris-playing", {kButtons, kSymbols, kTrackNumber, kKeypad}));

  ASSERT_TRUE(Control("pause"));
  EXPECT_TRUE(StatusSays("paused"));
  EXPECT_TRUE(ShowsLike(ref["paused"], "mpris-paused", {kButtons, kSymbols}));

  ASSERT_TRUE(Control("play"));
  EXPECT_TRUE(StatusSays("playing, track 1 "));
  EXPECT_TRUE(ShowsLike(ref["resumed"], "mpris-resumed", {kButtons, kSymbols}));

  ASSERT_TRUE(Control("next"));
  EXPECT_TRUE(StatusSays("playing, track 2 "));
  EXPECT_TRUE(ShowsLike(ref["next"], "mpris-next", {kButtons, kSymbols, kTrackNumber, kKeypad}));

  ASSERT_TRUE(Control("stop"));
  EXPECT_TRUE(StatusSays("stopped"));
  EXPECT_TRUE(ShowsLike(ref["stopped"], "mpris-stopped", {kButtons, kSymbols, kTrackNumber, kKeypad}));

  // The panel's own P still plays: it knows the drive is stopped.
  Key("p");
  EXPECT_TRUE(StatusSays("playing, track 1 "));
}

TEST_F(ControllersWindowTest, TheLauncherReopenedWhilePlayingLeavesItPlaying) {
  Shots ref;
  ASSERT_NO_FATAL_FAILURE(StartOnReference("wait 0.5\nshot first\nkey 3\nwait 1.5\nshot track\n", 2, ref));
  Key("3");
  EXPECT_TRUE(StatusSays("playing, track 3 "));
  CloseWindow();
  EXPECT_EQ(WaitKespEnd(), 0);
  EXPECT_TRUE(StatusSays("playing, track 3 "));

  // The menu's launcher, beside the programs as when installed.
  const std::filesystem::path bin = dir_ / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(KESP_LAUNCHER, bin / "kesp-launch");
  std::filesystem::create_symlink(KESP_PROGRAM, bin / "kesp");
  std::filesystem::create_symlink(KESP_MSCDEX, bin / "mscdex");
  ASSERT_NO_FATAL_FAILURE(StartPanel({"sh", (bin / "kesp-launch").string()}));
  // The panel opens on what plays: track 3, the play state.
  EXPECT_TRUE(ShowsLike(ref["track"], "reopened", {kButtons, kSymbols, kTrackNumber}, {kTimeOfDayArea}));
  EXPECT_TRUE(StatusSays("playing, track 3 "));
  // The disc goes on: its place moves on, still in track 3 (a stuck disc
  // keeps its place until the deadline that only ends a hung run).
  const std::string now = Status();
  const std::string later = StatusAfter(now);
  EXPECT_NE(later, now) << "the disc stands still after the launcher";
  EXPECT_NE(later.find("playing, track 3 "), std::string::npos) << later;
}

}  // namespace
}  // namespace kesp::testing

namespace kesp::testing {
namespace {

// MPRIS Raise on the drive's player, as the desktop's player widget sends it.
bool Raise() {
  return RunProgram({"dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.kesp",
                     "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Raise"}) == 0;
}

// The visible KESP windows on the display.
std::vector<unsigned long> KespWindows() {
  std::string found;
  std::vector<unsigned long> out;
  if (RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^KESP( |$)"}, &found) != 0) return out;
  for (size_t at = 0; at < found.size();) {
    const size_t end = found.find('\n', at);
    const std::string line = found.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty()) out.push_back(std::strtoul(line.c_str(), nullptr, 10));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// Waits for `count` visible KESP windows (the deadline only ends a hung run).
::testing::AssertionResult WindowsBecome(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kHungRun;
  while (KespWindows().size() != count) {
    if (std::chrono::steady_clock::now() > deadline)
      return ::testing::AssertionFailure() << KespWindows().size() << " KESP windows, wanted " << count;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ControllersWindowTest, RaiseOpensThePanelOnWhatPlaysOrBringsTheOpenOneBack) {
  auto ref = Reference("wait 0.5\nkey 2\nwait 1.5\nshot track\n");
  ASSERT_EQ(ref.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(WaitForPlayer());
  std::string canRaise;
  ASSERT_EQ(RunProgram({"dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.kesp",
                        "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                        "string:org.mpris.MediaPlayer2", "string:CanRaise"},
                       &canRaise),
            0);
  EXPECT_NE(canRaise.find("boolean true"), std::string::npos) << canRaise;

  // No panel open, the disc playing track 2: Raise opens one on it.
  ASSERT_TRUE(Control("play"));
  ASSERT_TRUE(Control("next"));
  EXPECT_TRUE(StatusSays("playing, track 2 "));
  ASSERT_TRUE(Raise());
  ASSERT_TRUE(WindowsBecome(1));
  window_ = KespWindows().front();
  EXPECT_TRUE(ShowsLike(ref["track"], "raised-new", {kButtons, kSymbols, kTrackNumber}, {kTimeOfDayArea}));
  EXPECT_TRUE(StatusSays("playing, track 2 ")) << "opening the panel stopped the disc";

  // The panel's window hidden: Raise brings it back, and opens no second one.
  ASSERT_EQ(RunProgram({"xdotool", "windowunmap", std::to_string(window_)}), 0);
  ASSERT_TRUE(WindowsBecome(0));
  ASSERT_TRUE(Raise());
  EXPECT_TRUE(WindowsBecome(1));
  // The same window, not a new panel's. The pause is no wait for a state:
  // it gives a wrongly started second panel the time to show, and cannot
  // fail a sound run however slow the machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(KespWindows(), std::vector<unsigned long>{window_});

  // The panel the service started ends with its window's close.
  CloseWindow();
  EXPECT_TRUE(WindowsBecome(0));
  EXPECT_TRUE(StatusSays("playing, track 2 "));
}

}  // namespace
}  // namespace kesp::testing
