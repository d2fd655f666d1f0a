/*
 * Replay parses a script, runs it through the runner in a numbered folder under the scratch root,
 * and rebuilds a ReplayRun from the log files left there. The run's queries search those parsed
 * events and rows, except Shot, which opens its file on demand and so needs the folder to exist
 * still.
 */
#include "tests/replay/replay_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/device_request.h"
#include "tools/replay/script.h"

namespace kesp::testing {

std::vector<ReplayEvent> ReplayRun::Events(const std::string& prefix) const {
  std::vector<ReplayEvent> out;
  for (const auto& e : events) {
    if (e.text.rfind(prefix, 0) == 0) out.push_back(e);
  }
  return out;
}

std::vector<std::string> ReplayRun::Plays() const {
  std::vector<std::string> out;
  // The trailing space ends the number: with 132, "request 1321 ..." does not match, and "request
  // 132 start=0" yields "start=0".
  const std::string play = "request " + std::to_string(kCommandPlayAudio) + " ";
  for (const auto& e : Events(play)) out.push_back(e.text.substr(play.size()));
  return out;
}

bool ReplayRun::ScreenHas(const std::string& text) const {
  for (const auto& row : screen) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<uint8_t> ReplayRun::Shot(const std::string& name) const {
  std::ifstream in(dir / (name + ".pgm"), std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Skips the one whitespace byte that ends the header; without this every pixel would shift by
  // one.
  in.get();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  if (magic != "P5" || w != 640 || h != 480 || !in) {
    ADD_FAILURE() << "no shot " << name;
    return std::vector<uint8_t>(640 * 480, 255);
  }
  return pixels;
}

int ReplayRun::Count(const std::string& text, double from, double to) const {
  int n = 0;
  for (const auto& e : events) n += e.text == text && e.seconds >= from && e.seconds <= to;
  return n;
}

void ReplayTest::SetUp() {
  ASSERT_FALSE(scratch_.Path().empty());
  root_ = scratch_.Path();
}

// A failed run's logs and shots stay for a look.
void ReplayTest::TearDown() {
  // KESP_REPLAY_KEEP=DIR keeps every run's log and shots under DIR, one folder
  // a test, so that the outputs of two builds can be compared file by file.
  if (const char* keep = std::getenv("KESP_REPLAY_KEEP"); keep != nullptr && *keep != '\0') {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      // Names of parameterized tests contain slashes, which would nest folders: "A/B.C/0" becomes
      // "A_B.C_0".
      if (c == '/') c = '_';
    }
    const std::filesystem::path to = std::filesystem::path(keep) / name;
    // Files of an earlier run must not mix with this one's. Only the parent is created, since the
    // copy makes the folder itself.
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy(root_, to, std::filesystem::copy_options::recursive);
  }
  if (HasFailure()) scratch_.Keep();
}

ReplayRun ReplayTest::Replay(const std::string& script, replay::ReplayOptions options) {
  ReplayRun run;
  // Counting up first gives folders "1", "2" and so on, so several replays in one test keep their
  // outputs apart.
  run.dir = root_ / std::to_string(++runs_);
  std::filesystem::create_directories(run.dir);
  options.outDir = run.dir.string();
  std::vector<replay::Step> steps;
  if (!replay::ParseScript(script, steps, run.error)) {
    ADD_FAILURE() << run.error;
    return run;
  }
  // A nonzero code is not a failure here: the logs are read anyway and the test judges the code.
  run.code = replay::RunReplay(options, steps, run.error);
  std::ifstream titles(run.dir / "titles.log");
  for (std::string t; std::getline(titles, t);) run.titles.push_back(t);
  std::ifstream log(run.dir / "replay.log");
  std::string line;
  bool screen = false;
  while (std::getline(log, line)) {
    // Tested first because everything after the "screen" line is a row, even one that looks like
    // an event.
    if (screen) {
      run.screen.push_back(line);
    } else if (line == "screen") {
      screen = true;
    } else {
      ReplayEvent e;
      // Only the first space splits: "1.5 pointer hand" gives 1.5 and "pointer hand".
      const size_t space = line.find(' ');
      e.seconds = std::stod(line.substr(0, space));
      e.text = line.substr(space + 1);
      run.events.push_back(e);
    }
  }
  return run;
}

}  // namespace kesp::testing
