/*
 * Runs real programs as child processes and compares what their window shows with frames from an
 * in-process replay. Every process goes through one fork-and-exec helper: long-lived ones are held
 * in a Child, short tool runs go through RunProgram, which collects their output. SetUp must come
 * first, because it creates the scratch directory and sets the environment that later children
 * inherit; then the service starts, then the panel. Starting the panel sets window_, which the
 * pointer, key, capture and close helpers use. Checks on the screen or the service poll until a
 * deadline, since the other processes change state in their own time.
 */
#include "tests/player_window/window_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/script/png_write.h"
#include "tests/player_window/x11_close.h"
#include "tests/support/scratch_dir.h"
#include "tools/replay/runner.h"
#include "tools/replay/script.h"

namespace kesp::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Succeeds on the first PATH directory holding an executable entry of that name. Empty PATH
// entries are skipped, and an unset PATH finds nothing.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Forks and runs `args`: stdout to `outFd` (or the file `out`), stderr to the
// file `err`, `passFd` as descriptor 3. The child dies with the test process.
// 0 when the program could not be started.
pid_t Spawn(const std::vector<std::string>& args, int outFd, const std::string& out, const std::string& err,
            int passFd = -1) {
  // Tells the parent whether exec worked: closed by a successful exec.
  int report[2];
  // Close-on-exec matters on both ends: a successful exec closes the child's copy, so the parent
  // reads end of file at once. Without it the parent would block until the program ended.
  if (pipe2(report, O_CLOEXEC) != 0) return 0;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return 0;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no death signal will come, so a changed parent id
    // makes the child leave by itself.
    if (getppid() != parent) _exit(127);
    const auto open_to = [](const std::string& file, int fd) {
      const int f = open(file.empty() ? "/dev/null" : file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (f >= 0) {
        dup2(f, fd);
        close(f);
      }
    };
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (outFd >= 0) dup2(outFd, 1); else open_to(out, 1);
    open_to(err, 2);
    // dup2 onto itself would leave close-on-exec set.
    if (passFd == 3) fcntl(3, F_SETFD, 0);
    else if (passFd >= 0) dup2(passFd, 3);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp has failed. The error number goes down the pipe, and its arrival is
    // what tells the parent about the failure.
    const int e = errno;
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  close(report[1]);
  int e = 0;
  const bool failed = read(report[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e);
  close(report[0]);
  if (failed) {
    // Collects the child that failed to exec, so that it does not stay behind as a zombie.
    waitpid(pid, nullptr, 0);
    return 0;
  }
  return pid;
}

// Builds a file stem such as Suite.Test-first, which keeps pictures from different tests apart. It
// needs a running test, since the test info is null outside one.
std::string FailureName(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name() + "-" + name;
}

}  // namespace

int CountDifferences(const Rgb& a, const Rgb& b, const Rect& region, const std::vector<Rect>& masks) {
  int n = 0;
  for (int y = region.y1; y <= region.y2; ++y) {
    for (int x = region.x1; x <= region.x2; ++x) {
      bool masked = false;
      // Both corners of a rectangle belong to it, so a mask from 550 to 623 covers 74 columns.
      for (const Rect& m : masks) masked |= x >= m.x1 && x <= m.x2 && y >= m.y1 && y <= m.y2;
      if (masked) continue;
      // Three bytes per pixel in rows of 640: pixel (330, 260) starts at (260 * 640 + 330) * 3 =
      // 500190. Nothing is bounds-checked, so both frames must reach as far as the region does.
      const size_t at = (static_cast<size_t>(y) * 640 + x) * 3;
      // A pixel counts once, whether one or all three of its channels differ.
      n += a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2];
    }
  }
  return n;
}

bool Child::Start(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                  int passFd) {
  // Ends a program this object still holds; otherwise its process id would be overwritten and
  // nothing could stop it any more.
  Stop();
  pid_ = Spawn(args, -1, out, err, passFd);
  ended_ = false;
  code_ = -1;
  return pid_ > 0;
}

std::string Child::StartForLine(const std::vector<std::string>& args, const std::string& err) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  const bool started = Start(args, {}, err, fds[1]);
  // The parent must drop its own write end, or a child that exits without writing would never give
  // end of file here.
  close(fds[1]);
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  while (started && poll(&p, 1, 10000) > 0) {
    char c;
    // Reading byte by byte stops exactly at the newline. End of file or a timeout also ends the
    // loop, and whatever was read so far is returned; the child is left running.
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  close(fds[0]);
  return line;
}

int Child::WaitEnd(milliseconds within) {
  // Once the child has been collected, pid_ is 0 and the stored exit code is returned again, so
  // asking twice is harmless. Before any start this gives -1.
  if (pid_ <= 0) return code_;
  const auto deadline = Clock::now() + within;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      ended_ = true;
      pid_ = 0;
      // Death by a signal gives -1, just as a timeout does. The two differ in pid_, which is 0
      // here and still positive after a timeout.
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return code_;
    }
    if (r < 0 || Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// Also collects a child that has just ended. Its exit code stays in code_, so a later WaitEnd
// still reports it.
bool Child::Running() {
  if (pid_ <= 0) return false;
  WaitEnd(milliseconds(0));
  return pid_ > 0;
}

void Child::Stop() {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  // The pid_ test separates a child that is still running from one that SIGTERM ended, as WaitEnd
  // returns -1 for both.
  if (WaitEnd(milliseconds(1000)) == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
}

int RunProgram(const std::vector<std::string>& args, std::string* out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(args, fds[1], {}, {});
  // With the parent's copy closed, the read loop sees end of file when the last holder of the
  // write end closes it.
  close(fds[1]);
  if (pid == 0) {
    close(fds[0]);
    return -1;
  }
  // No helper may hang a test: one that has not ended after ten seconds is
  // stuck (ImageMagick's import now and then waits on a busy X server for
  // ever), so it is killed, and the waits that call it try again.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::string text;
  char buffer[4096];
  for (;;) {
    // The ten seconds cover the whole loop, not each read: after three seconds of output, poll may
    // wait 7000 ms at most. Draining while the program runs keeps a full pipe from blocking it.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Output is handed over for a failing or killed program too, so callers check the exit code
  // before using it. If the program could not be started, `out` is left untouched.
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DesktopTest::SetUp() {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed; the real window is not tested";
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "kesp-desktop-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards. On
  // failure dir_ stays empty.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);  // mode 0700
  dir_ = pattern;

  // Xvfb takes a free display number itself and writes it to descriptor 3.
  // -noreset: the server would otherwise start afresh whenever its last
  // client leaves, each xdotool run, and put the pointer back in the middle.
  const std::string number = xvfb_.StartForLine(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      (dir_ / "xvfb.err").string());
  ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << ReadFile(dir_ / "xvfb.err");
  // A reply of 99 becomes the display name :99.
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // the speaker's clicks go nowhere
  setenv("KESP_SCALE", "1", 1);
  setenv("NO_COLOR", "1", 1);
  setenv("KESP_MSCDEX_SOCKET", (dir_ / "mscdex.sock").c_str(), 1);
  // The pointer away from where the window opens, so that the window's
  // appearing under it moves nothing: the panel's pointer starts at (330, 260).
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "0", "0"}), 0);
}

// Runs after a skipped or failed SetUp as well, which works because Stop does nothing without a
// child and an empty dir_ is not removed. The clients end before the X server they are connected
// to.
void DesktopTest::TearDown() {
  kesp_.Stop();
  service_.Stop();
  xvfb_.Stop();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace kesp::testing

namespace kesp::testing {

void DesktopTest::StartService() {
  ASSERT_TRUE(service_.Start({KESP_MSCDEX, "--foreground", "--audio", "null"}, (dir_ / "mscdex.out").string(),
                             (dir_ / "mscdex.err").string()));
  const auto deadline = Clock::now() + kHungRun;
  // Each pass checks that the process is alive before the deadline, so a service that exits early
  // fails at once with its error output instead of using up the minute.
  while (Status().empty()) {
    ASSERT_TRUE(service_.Running()) << "mscdex ended: " << ReadFile(dir_ / "mscdex.err");
    ASSERT_LT(Clock::now(), deadline) << "mscdex does not answer";
    std::this_thread::sleep_for(milliseconds(20));
  }
}

void DesktopTest::UnloadService() {
  ASSERT_EQ(RunProgram({KESP_MSCDEX, "unload"}), 0);
  EXPECT_EQ(service_.WaitEnd(kHungRun), 0) << "mscdex did not end on unload";
}

std::string DesktopTest::Status() {
  std::string out;
  // A non-zero exit counts as no answer, which is what StartService polls on.
  if (RunProgram({KESP_MSCDEX, "status"}, &out) != 0) return "";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

namespace {

// The visible window named KESP on the display, the newest when there are
// several (0 when there is none). SDL may put its window up again while the
// renderer starts, so the first one seen is not always the one that stays.
unsigned long FindKespWindow() {
  std::string found;
  // The pattern accepts KESP alone or followed by a space, so a title such as KESPER does not
  // match.
  if (RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^KESP( |$)"}, &found) != 0) return 0;
  std::istringstream ids(found);
  unsigned long id = 0;
  // Keeps the last id listed: 12 then 15 gives 15, and an empty list leaves 0.
  for (unsigned long next = 0; ids >> next;) id = next;
  return id;
}

}  // namespace

void DesktopTest::StartKesp(const std::vector<std::string>& args) {
  std::vector<std::string> command = {KESP_PROGRAM};
  command.insert(command.end(), args.begin(), args.end());
  StartPanel(command);
}

void DesktopTest::StartPanel(const std::vector<std::string>& command) {
  // The output files are truncated at each start, so KespOutput covers the latest run only.
  ASSERT_TRUE(kesp_.Start(command, (dir_ / "kesp.out").string(), (dir_ / "kesp.err").string()));
  const auto deadline = Clock::now() + kHungRun;
  // Remembers how far the last pass got, for the message if the deadline is reached.
  std::string how = "no window named KESP";
  for (;;) {
    // The window that stays is the one whose capture shows a drawn frame;
    // a capture of one put up anew meanwhile fails and looks again.
    window_ = FindKespWindow();
    Rgb shown;
    if (window_ != 0) {
      how = "window " + std::to_string(window_);
      if (!Capture(shown))
        how += ": no 640x480 capture";
      else if (std::any_of(shown.begin(), shown.end(), [](uint8_t v) { return v != 0; }))
        return;
      else
        how += ": all black";
    }
    ASSERT_TRUE(kesp_.Running()) << "kesp ended without a window: " << KespOutput()
                                 << ReadFile(dir_ / "kesp.err");
    ASSERT_LT(Clock::now(), deadline) << "no KESP window shows a frame (" << how << ")";
    std::this_thread::sleep_for(milliseconds(20));
  }
}

int DesktopTest::WaitKespEnd(milliseconds within) { return kesp_.WaitEnd(within); }

std::string DesktopTest::KespOutput() const { return ReadFile(dir_ / "kesp.out"); }

bool DesktopTest::WindowExists() {
  std::string found;
  return RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^KESP( |$)"}, &found) == 0 &&
         !found.empty();
}

void DesktopTest::MoveTo(int x, int y) {
  EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--window", std::to_string(window_), std::to_string(x),
                        std::to_string(y)}),
            0);
}

void DesktopTest::Click(int x, int y) {
  // Moving and clicking in a single xdotool run puts the press right after the move.
  EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--window", std::to_string(window_), std::to_string(x),
                        std::to_string(y), "click", "1"}),
            0);
}

void DesktopTest::Key(const std::string& name) {
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", std::to_string(window_), "key", name}), 0);
}

void DesktopTest::CloseWindow() { EXPECT_TRUE(SendCloseRequest(display_, window_)); }

bool DesktopTest::Capture(Rgb& rgb) {
  const std::string path = (dir_ / "capture.png").string();
  std::error_code ignored;
  // Removes the previous picture, so that it cannot be taken for the result of this capture.
  std::filesystem::remove(path, ignored);
  int w = 0, h = 0;
  if (RunProgram({"import", "-display", display_, "-window", std::to_string(window_), "png:" + path}) == 0 &&
      ReadPng(path, w, h, rgb) && w == 640 && h == 480)
    return true;
  // The window may have been put up anew since it was found: look again, so
  // that the next capture takes the one that is there.
  if (const unsigned long now = FindKespWindow(); now != 0) window_ = now;
  // Fails even when a new window id was found, so the caller has to capture again, as the loops in
  // StartPanel and ShowsLike do.
  return false;
}

::testing::AssertionResult DesktopTest::ShowsLike(const Rgb& expected, const std::string& name,
                                                  const std::vector<Rect>& regions,
                                                  const std::vector<Rect>& masks, milliseconds within) {
  // A full frame is 921600 bytes. A name absent from a Shots map yields an empty frame through
  // operator[], and it is stopped here before CountDifferences indexes into it.
  if (expected.size() != 640 * 480 * 3) return ::testing::AssertionFailure() << "no reference shot " << name;
  const auto deadline = Clock::now() + within;
  Rgb shot;
  std::string why = "no capture of the window";
  bool captured = false;
  do {
    if (Capture(shot)) {
      captured = true;
      int differing = 0;
      // Counts add up over the regions, so a differing pixel in two overlapping regions counts
      // twice. Only a total of 0 passes.
      for (const Rect& r : regions) differing += CountDifferences(shot, expected, r, masks);
      if (differing == 0) return ::testing::AssertionSuccess();
      why = std::to_string(differing) + " pixels differ";
    }
    std::this_thread::sleep_for(milliseconds(50));
  } while (Clock::now() < deadline);
  const std::filesystem::path failures = KESP_DESKTOP_FAILURES;
  std::error_code ignored;
  std::filesystem::create_directories(failures, ignored);
  const std::string base = (failures / FailureName(name)).string();
  if (captured && !WritePng(base + "-ACTUAL.png", 640, 480, shot)) ADD_FAILURE() << "cannot write " << base;
  if (!WritePng(base + "-EXPECTED.png", 640, 480, expected)) ADD_FAILURE() << "cannot write " << base;
  return ::testing::AssertionFailure() << "the window does not show " << name << ": " << why << " (see " << base
                                       << "-ACTUAL.png)";
}

::testing::AssertionResult DesktopTest::StatusSays(const std::string& text, milliseconds within) {
  const auto deadline = Clock::now() + within;
  std::string status;
  do {
    // The first query comes before the deadline is looked at, so even a zero wait asks once.
    status = Status();
    if (status.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(milliseconds(50));
  } while (Clock::now() < deadline);
  return ::testing::AssertionFailure() << "mscdex status \"" << status << "\" does not say \"" << text << "\"";
}

// An empty status differs from a non-empty `from`, so a service that stops answering also ends the
// wait and gives "".
std::string DesktopTest::StatusAfter(const std::string& from) {
  const auto deadline = Clock::now() + kHungRun;
  std::string now = Status();
  while (now == from && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
    now = Status();
  }
  return now;
}

void ExpectQuitPath(const std::string& text) {
  EXPECT_NE(text.find("VORANTIS CD Audio Music Player ver2.1"), std::string::npos) << text;
  EXPECT_NE(text.find("Good Luck to you !"), std::string::npos) << text;
}

Shots DesktopTest::Reference(const std::string& script) {
  Shots shots;
  replay::ReplayOptions options;
  options.disc = "demo";
  options.outDir = (dir_ / "replay").string();
  std::filesystem::create_directories(options.outDir);
  std::vector<replay::Step> steps;
  std::string error;
  if (!replay::ParseScript(script, steps, error)) {
    ADD_FAILURE() << error;
    return shots;
  }
  // A failed replay is recorded as a test failure, but the shots it did write are still collected.
  if (replay::RunReplay(options, steps, error) != 0) ADD_FAILURE() << "kesp-replay: " << error;
  for (const replay::Step& step : steps) {
    if (step.kind != replay::Step::Kind::kShot) continue;
    int w = 0, h = 0;
    Rgb rgb;
    if (ReadPng(options.outDir + "/" + step.text + ".png", w, h, rgb) && w == 640 && h == 480) {
      // The step's text is both file name and key, so two shots of the same name leave one entry.
      shots[step.text] = std::move(rgb);
    } else {
      ADD_FAILURE() << "kesp-replay wrote no shot " << step.text;
    }
  }
  return shots;
}

void DesktopTest::StartOnReference(const std::string& script, size_t shots, Shots& ref) {
  ref = Reference(script);
  ASSERT_EQ(ref.size(), shots);
  // A fatal assertion returns only from the function it stands in; this wrapper makes a failure
  // inside the helper end this one too.
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(StartKesp());
  ASSERT_TRUE(ShowsLike(ref["first"], "first"));
}

}  // namespace kesp::testing
