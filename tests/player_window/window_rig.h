// The real kesp program in its SDL window on a private Xvfb server, against a
// real `mscdex --foreground --audio null` on a socket of the test's own: the
// fixture starts all three, drives the window through xdotool, captures it
// with ImageMagick's import, sends the window manager's close request, and
// ends whatever is still running when the test ends, also when it fails.
// Every child gets SIGKILL if the test process dies, so a test killed by its
// timeout leaves no server behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "panel/rect.h"

namespace kesp::testing {

// Where the time of day stands, the clock's whole numerals: it differs
// between the window and the replay.
constexpr Rect kTimeOfDayArea{550, 0, 623, 20};
constexpr Rect kWholePanel{0, 0, 639, 479};
// The places that show the drive's state whatever the time played: the button
// row without the slider (whose knob follows the time played), the play and
// pause symbols in the mode window, the track number there without the time
// beside it, and the keypad.
constexpr Rect kButtons{148, 214, 499, 246};
constexpr Rect kSymbols{290, 156, 318, 177};
constexpr Rect kTrackNumber{319, 155, 357, 182};
constexpr Rect kKeypad{462, 132, 604, 202};

// 640×480 RGB frames, rows top first.
using Rgb = std::vector<uint8_t>;
// The shots of a replay run: NAME -> the frame as seen.
using Shots = std::map<std::string, Rgb>;

// Pixels of `region` where a and b differ, leaving out those in `masks`.
int CountDifferences(const Rgb& a, const Rgb& b, const Rect& region, const std::vector<Rect>& masks = {});

// One program the test started.
class Child {
 public:
  Child() = default;
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts `args` (args[0] a path or a name on PATH) with stdout and stderr
  // into the files named (empty: /dev/null) and `passFd`, when given, as its
  // descriptor 3. False when it cannot be started.
  bool Start(const std::vector<std::string>& args, const std::string& out = {}, const std::string& err = {},
             int passFd = -1);
  // Starts `args` with stderr into the file `err` and a pipe as its
  // descriptor 3, and reads the first line it writes there (Xvfb's display
  // number, dbus-daemon's address), each byte within ten seconds. "" when it
  // cannot be started or writes no line.
  std::string StartForLine(const std::vector<std::string>& args, const std::string& err = {});
  // Waits up to `within` for the end: the exit code, or -1 when it has not
  // ended by then (it keeps running) or was ended by a signal.
  int WaitEnd(std::chrono::milliseconds within);
  bool Running();
  // SIGTERM, a second to end, then SIGKILL; nothing when it is not running.
  void Stop();

 private:
  pid_t pid_ = 0;
  bool ended_ = false;
  int code_ = -1;
};

// Runs a program to its end: its exit code (-1 when it could not run), with
// its stdout in `out` when given.
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr);

// How long the rig waits for what a test expects to show: long enough that
// only a hung run reaches it, so a busy machine makes a test slower, never
// wrong.
inline constexpr std::chrono::seconds kHungRun{60};

// What kesp's quit path leaves on the terminal: its last screens' lines.
void ExpectQuitPath(const std::string& text);

class DesktopTest : public ::testing::Test {
 protected:
  // Skips when Xvfb, xdotool or import is missing; starts Xvfb and points the
  // environment at it and at the private socket.
  void SetUp() override;
  void TearDown() override;

  // mscdex --foreground --audio null with the demo disc; waits until it answers.
  void StartService();
  // `mscdex unload`, and waits for the service to end.
  void UnloadService();
  // `mscdex status`, the one line it prints ("" when no service answers).
  std::string Status();

  // Starts kesp with `args` and waits for its window (window_) to show a
  // drawn frame.
  void StartKesp(const std::vector<std::string>& args = {});
  // Starts `command`, which ends up as kesp (the launcher execs it), and waits
  // for its window.
  void StartPanel(const std::vector<std::string>& command);
  // The exit code once kesp has ended (-1 when it has not within `within`).
  int WaitKespEnd(std::chrono::milliseconds within = kHungRun);
  // What kesp wrote to stdout.
  std::string KespOutput() const;
  // True while kesp's window exists on the display.
  bool WindowExists();

  // The pointer to panel pixel (x, y) of the window (the scale is 1).
  void MoveTo(int x, int y);
  // A left click at panel pixel (x, y).
  void Click(int x, int y);
  // A key through the X server's keyboard (XTEST), the window focused: an X
  // key name such as "p", "q", "3".
  void Key(const std::string& name);
  // The window manager's close request (WM_DELETE_WINDOW).
  void CloseWindow();

  // The window's contents as import captures them; false when the capture
  // fails or is not 640×480.
  bool Capture(Rgb& rgb);
  // Captures until `regions` of the window equal those of `expected` (the
  // masks left out), for up to `within`. A mismatch keeps the last capture as
  // NAME-ACTUAL.png and the expected frame as NAME-EXPECTED.png in the
  // build's desktop-failures folder and says how many pixels differ.
  ::testing::AssertionResult ShowsLike(const Rgb& expected, const std::string& name,
                                       const std::vector<Rect>& regions = {kWholePanel},
                                       const std::vector<Rect>& masks = {kTimeOfDayArea},
                                       std::chrono::milliseconds within = kHungRun);
  // Polls `mscdex status` until it contains `text`, for up to `within`.
  ::testing::AssertionResult StatusSays(const std::string& text,
                                        std::chrono::milliseconds within = kHungRun);
  // Polls `mscdex status` until it says something else than `from` (the disc
  // has moved on) and returns what it says then: `from` itself when it still
  // says that at the deadline that only ends a hung run.
  std::string StatusAfter(const std::string& from);

  // The shots of an in-process kesp-replay run of `script` on the demo disc
  // (the same disc that mscdex loads): NAME -> the frame as seen, pointer
  // included.
  Shots Reference(const std::string& script);
  // The start most tests share: the shots of `script` into `ref`, which must
  // be `shots` of them, one named "first"; then the service and kesp, whose
  // window must come to show that first shot.
  void StartOnReference(const std::string& script, size_t shots, Shots& ref);

  std::filesystem::path dir_;  // 0700, removed at the end
  std::string display_;
  unsigned long window_ = 0;
  Child xvfb_, service_, kesp_;
};

}  // namespace kesp::testing
