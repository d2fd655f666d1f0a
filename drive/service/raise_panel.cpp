#include "drive/service/raise_panel.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/unique_fd.h"
#include "platform/wire/wire.h"
#include "platform/wire/wire_socket.h"

namespace kesp::drive {

namespace {

// The kesp that lies beside the running mscdex, "" when there is none.
std::string KespBesideUs() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  path = path.substr(0, slash + 1) + "kesp";
  return access(path.c_str(), X_OK) == 0 ? path : "";
}

}  // namespace

Result<RaiseOutcome> RaisePanel() {
  std::string error;
  // An open panel answers at once; a connection is the whole request.
  if (UniqueFd panel(wire::ConnectToService(wire::PanelSocketPath(), std::chrono::milliseconds(200), error));
      panel) {
    return RaiseOutcome::kRaised;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
    return Failure{"no display in the drive service's environment to open the panel on"};
  }
  // Everything the child needs is made before the fork: after it, in a
  // process with threads, only async-signal-safe calls may follow.
  const std::string beside = KespBesideUs();
  const char* program = beside.empty() ? "kesp" : beside.c_str();
  char name[] = "kesp";
  char keep[] = "/P";
  char* const argv[] = {name, keep, nullptr};
  const pid_t first = fork();
  if (first < 0) {
    return Failure{"cannot start the panel (fork failed)"};
  }
  if (first == 0) {
    // A session of its own and a second fork: the panel is nobody's child
    // here and outlives the service, as a panel started from a menu does.
    setsid();
    if (fork() != 0) _exit(0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    // No descriptor of the service (its sockets, its outputs) goes along.
    close_range(3, ~0U, 0);
    if (program[0] == '/')
      execv(program, argv);
    else
      execvp(program, argv);
    _exit(127);
  }
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  return RaiseOutcome::kOpened;
}

}  // namespace kesp::drive
