// Runs kesp-replay's runner in the test's own process on a script and reads
// back what it wrote: the log's events, the text screen at the end and the
// shots' colour numbers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tools/replay/runner.h"

namespace kesp::testing {

struct ReplayEvent {
  double seconds = 0;
  std::string text;  // "tone 6280 0.0949", "request 3/12", "pointer hand", "end 0"
};

struct ReplayRun {
  int code = -1;
  std::string error;
  std::vector<ReplayEvent> events;
  std::vector<std::string> screen;  // the 25 rows of the text screen at the end
  std::vector<std::string> titles;  // the window's titles in the order they were set
  std::filesystem::path dir;

  // Events whose text starts with `prefix`, in order.
  std::vector<ReplayEvent> Events(const std::string& prefix) const;
  // The requests that play ("request 132 start=... frames=..."), text only.
  std::vector<std::string> Plays() const;
  // True when the screen holds `text` on some row.
  bool ScreenHas(const std::string& text) const;
  // The colour numbers of shot NAME (640 × 480).
  std::vector<uint8_t> Shot(const std::string& name) const;
  // Events with text exactly `text` between `from` and `to` seconds.
  int Count(const std::string& text, double from = 0, double to = 1e9) const;
};

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `script` with `options` (its outDir is set to a fresh folder).
  ReplayRun Replay(const std::string& script, replay::ReplayOptions options = {});

  ScratchDir scratch_{"kesp-replay"};
  std::filesystem::path root_;
  int runs_ = 0;
};

}  // namespace kesp::testing
