// Running a call with the process's standard error sent to /dev/null.
//
// The sound libraries below SDL (ALSA above all) print their own diagnostics
// on stderr while they probe for a device; the programs say what matters in
// one line of their own. Both the player's speaker and the drive service's
// audio output open their device through this. It swaps file descriptor 2 for
// the duration of the call, so it is meant for start-up, before other threads
// of the program write to stderr.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace kesp {

template <typename Call>
auto WithStderrMuted(Call&& call) {
  const int saved = dup(STDERR_FILENO);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
  struct Restore {
    int saved, devNull;
    ~Restore() {
      if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
      }
      if (devNull >= 0) close(devNull);
    }
  } restore{saved, devNull};
  return std::forward<Call>(call)();
}

}  // namespace kesp
