// A child process that answers its parent through a pipe: the drive
// service's start (the resident service tells the starting command when it
// is ready) and the sheet reader (libcue runs in a child, so that a sheet
// that crashes or hangs it costs only the child).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace kesp {

class ChildPipe {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Forks. The child runs `child` with the write end of the pipe and ends
  // with its result, without running the parent's exit handlers; the parent
  // keeps the read end. Flush buffered output (std::cout) before: the child
  // would write it again.
  static Result<ChildPipe> Start(const std::function<int(int writeFd)>& child);

  ChildPipe(ChildPipe&& other) noexcept;
  ChildPipe& operator=(ChildPipe&&) = delete;
  ChildPipe(const ChildPipe&) = delete;
  // A child not waited for is killed and waited for, so none is left behind.
  ~ChildPipe();

  struct Output {
    std::string bytes;  // what the child wrote
    bool late = false;  // the deadline passed before the child closed its end
  };
  // Reads until the child (and whoever it handed the pipe to) closes the
  // write end, or until `deadline`. Deadline::max(): no deadline.
  Output ReadAll(Deadline deadline = Deadline::max());

  // Ends the child at once (SIGKILL).
  void Kill();
  // Waits for the child to end; its wait status (see waitpid).
  int Wait();
  // Lets the child run on by itself (a service that has detached): it is no
  // longer this object's to kill or wait for.
  void Release() { pid_ = -1; }

  pid_t Pid() const { return pid_; }

 private:
  ChildPipe(pid_t pid, UniqueFd readEnd) : pid_(pid), readEnd_(std::move(readEnd)) {}

  pid_t pid_ = -1;  // -1 once waited for
  UniqueFd readEnd_;
};

}  // namespace kesp
