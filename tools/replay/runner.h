// kesp-replay's runner: the whole player (start-up, command line, panel and
// its loops) on the scripted binding, with the drive engine of mscdex in the
// same process. The runner owns the one virtual time: the scripted clock
// moves only as the script lets it, and the drive plays exactly as many
// sample pairs as that time holds. Nothing is mocked above the platform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drive/disc.h"
#include "platform/clock.h"
#include "platform/result.h"
#include "tools/replay/script.h"

namespace kesp::replay {

struct ReplayOptions {
  std::string disc = "demo";  // demo, none, tracks:S,S,..., or a CUE sheet
  TimeOfDay start{10, 0, 0, 0};
  bool mouse = true;
  std::string outDir = ".";
  std::string commandTail;    // the kesp arguments joined by blanks
};

// The disc a --disc or insert names (drive/disc_name.h; a bare name is a
// CUE sheet's path); null for "none" (the tray open) where `allowNone`.
[[nodiscard]] Result<std::unique_ptr<drive::DiscSource>> MakeDisc(const std::string& name, bool allowNone = true);

// Runs `steps` and writes OUT/replay.log and the shots. Returns the player's
// exit code, or 1 with a message in `error` when the log or a shot cannot be
// written or a disc cannot be made or inserted. The first form makes the disc
// options.disc names; the second starts with `firstDisc` (null: no disc).
[[nodiscard]] int RunReplay(const ReplayOptions& options, const std::vector<Step>& steps, std::string& error);
[[nodiscard]] int RunReplay(const ReplayOptions& options, const std::vector<Step>& steps,
              std::unique_ptr<drive::DiscSource> firstDisc, std::string& error);

}  // namespace kesp::replay
