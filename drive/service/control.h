// The control verbs of mscdex (status, eject, load, unload): what the service
// does with them, and the client side that `mscdex VERB` runs.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drive/disc_name.h"
#include "drive/engine.h"
#include "drive/service/titles.h"
#include "platform/result.h"
#include "platform/wire/wire.h"

namespace kesp::drive {

// Makes a disc from a load argument ("demo", "tracks:10,20,30",
// "image:PATH", "folder:PATH", "device:PATH"), or fails with the reason.
using DiscLoader = std::function<Result<std::unique_ptr<DiscSource>>(const std::string& argument)>;

// The disc sources the service knows, by load argument (the names of
// drive/disc_name.h but "none").
Result<std::unique_ptr<DiscSource>> LoadDisc(const std::string& argument);

struct ControlOutcome {
  wire::ControlAnswer answer;
  bool quit = false;  // unload: the service ends once the answer is sent
};

// Carries out one verb on the engine. A load that fails leaves the drive as it
// was and answers with the reason. `titles` (null for none) answers for the
// disc's identity and lookup.
ControlOutcome HandleControl(DriveEngine& engine, const wire::ControlMessage& message,
                             const DiscLoader& loader, TitleService* titles = nullptr);

// The machine-readable title lines of `title` (the album) and `title N`,
// fields separated by tabs (which cleaned texts never hold):
//   album <TAB> FIRST <TAB> LAST <TAB> LENGTH <TAB> TITLE <TAB> PERFORMER
//   track <TAB> N <TAB> START <TAB> LENGTH <TAB> TITLE <TAB> PERFORMER
// START and LENGTH as MM:SS:FF; a text the disc has none for is empty. False
// with `line` saying why when there is no disc or no such track.
bool TitleLine(const EngineStatus& status, const std::shared_ptr<const DiscSource>& disc,
               const std::string& argument, std::string& line);

// The second half of a load, once the loader has made `disc` (or failed with
// the reason): the disc goes into the drive and the answer says so.
wire::ControlAnswer FinishLoad(DriveEngine& engine, Result<std::unique_ptr<DiscSource>> disc);

// One line describing the drive: disc, tray, play state and position.
// `lookup` is the title lookup's state, added while it looks up.
std::string DescribeDrive(const EngineStatus& status, uint16_t driveLetter,
                          const TitleService::View* lookup = nullptr);

// "D:" for drive letter 3.
std::string DriveName(uint16_t driveLetter);

// Sends `message` to the service at `socketPath` and prints its answer on
// `out` (or the failure on `err`). Returns the exit code: 0 when the service
// did it, 1 when it refused or no service answers.
// `descriptors` go along with the verb (a sheet sent open, see
// wire::kSheetByDescriptor). A service that is busy (wire::kBusyText) is
// asked again for a while before the verb gives up and says so.
[[nodiscard]] int RunVerb(const std::string& socketPath, const wire::ControlMessage& message, std::ostream& out,
            std::ostream& err, std::span<const int> descriptors = {});

// `mscdex status --long`: the status with the disc's identity, then one line
// per track (number, start, length, title, performer), all on one
// connection. Returns the exit code as RunVerb does.
int RunLongStatus(const std::string& socketPath, std::ostream& out, std::ostream& err);

}  // namespace kesp::drive
