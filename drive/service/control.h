// The control verbs of mscdex (status, eject, load, unload): what the service
// does with them, and the client side that `mscdex VERB` runs.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "drive/disc_name.h"
#include "drive/engine.h"
#include "platform/wire/wire.h"

namespace kesp::drive {

// Makes a disc from a load argument ("demo", "tracks:10,20,30",
// "image:PATH", "device:PATH"). Null with `error` set when it cannot.
using DiscLoader =
    std::function<std::unique_ptr<DiscSource>(const std::string& argument, std::string& error)>;

// The disc sources the service knows, by load argument (the names of
// drive/disc_name.h but "none").
[[nodiscard]] std::unique_ptr<DiscSource> LoadDisc(const std::string& argument, std::string& error);

struct ControlOutcome {
  wire::ControlAnswer answer;
  bool quit = false;  // unload: the service ends once the answer is sent
};

// Carries out one verb on the engine. A load that fails leaves the drive as it
// was and answers with the reason.
ControlOutcome HandleControl(DriveEngine& engine, const wire::ControlMessage& message,
                             const DiscLoader& loader);

// The second half of a load, once the loader has made `disc` (or failed with
// `error`): the disc goes into the drive and the answer says so.
wire::ControlAnswer FinishLoad(DriveEngine& engine, std::unique_ptr<DiscSource> disc,
                               const std::string& error);

// One line describing the drive: disc, tray, play state and position.
std::string DescribeDrive(const EngineStatus& status, uint16_t driveLetter);

// "D:" for drive letter 3.
std::string DriveName(uint16_t driveLetter);

// Sends `message` to the service at `socketPath` and prints its answer on
// `out` (or the failure on `err`). Returns the exit code: 0 when the service
// did it, 1 when it refused or no service answers.
[[nodiscard]] int RunVerb(const std::string& socketPath, const wire::ControlMessage& message, std::ostream& out,
            std::ostream& err);

}  // namespace kesp::drive
