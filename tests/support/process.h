// What the tests share for programs: starting one with its output on a
// pipe, reading that output, waiting for the end within a bound, and running
// a command line for its exit code and output.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kesp::testing {

// Starts `argv` (argv[0] a path). Its stdout goes to a pipe whose read end
// `*out` receives (`out` null: to /dev/null), its stderr into the file
// `errFile` (created or truncated; "/dev/null" to silence it), or stays the
// caller's when `errFile` is null. With `openLimit`, the program may open no
// more descriptors than that. The program is killed when the thread that
// started it ends (the test's own), so none outlives a test that dies.
// -1 when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, int* out, const char* errFile = nullptr,
            rlim_t openLimit = 0);

// The exit code of `pid`, or 128 + the signal that ended it, once it has
// ended and been reaped; -1 when it has not ended within `limit`.
int WaitExit(pid_t pid, std::chrono::milliseconds limit);

// Ends `pid` at once and reaps it.
void KillAndReap(pid_t pid);

// Reads from `fd` until a newline has come or `limit` passes without one
// more byte; what came ("" for nothing).
std::string ReadLine(int fd, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Reads `fd` until its writer closes it.
std::string ReadToEnd(int fd);

struct CommandResult {
  int code = -1;  // the exit code; -1 when the command did not exit
  std::string out, err;
};

// Runs `commandLine` through the shell, its stdout and stderr into
// DIR/TAG.out and DIR/TAG.err, and returns them with its exit code.
CommandResult RunCommand(const std::string& commandLine, const std::string& dir,
                         const std::string& tag = "command");

}  // namespace kesp::testing
