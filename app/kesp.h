// The player's one entry, shared by kesp (the SDL binding and the socket
// client) and kesp-replay (the scripted binding and the in-process drive):
// start-up, the command line and its text screens, the panel and its loops.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace kesp {

// Runs the whole program on `platform` with the command tail as DOS would
// hand it over (the arguments joined by single blanks). Returns the exit code,
// 0 on every path; the text screen of the way out has been shown on the
// platform's text output. No way out stops a playing disc except "/S".
int RunKesp(Platform& platform, std::string_view commandTail);

// The GNU options that kesp answers on top of the command line: only when one
// of them is the whole command line (`kesp 5 -h` plays track 5, and
// `kesp /S --help` is the usage text of "/S --HELP").
enum class GnuOption { kNone, kHelp, kVersion };
GnuOption ReadGnuOption(int argc, const char* const* argv);

}  // namespace kesp
