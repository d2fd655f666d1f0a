// The mscdex program: its command line, its verbs and the resident service.
// Its entry (mscdex_main.cpp) hands it the drives users have; the tests'
// build of it hands it drives on images instead, through the same opener.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/cd_drive.h"

namespace kesp::drive {

// Makes the drive that `--device PATH` names (PATH empty: the first drive),
// read at `speed` (a multiple of audio speed, or kMaxSpeed). The drive need
// not be there yet: its status says so.
using DriveOpener = std::function<std::shared_ptr<CdDrive>(const std::string& path, int speed)>;

// Runs mscdex with `args` (argv without the program name). Returns the exit
// code.
int RunMscdex(const std::vector<std::string>& args, const DriveOpener& openDrive);

}  // namespace kesp::drive
