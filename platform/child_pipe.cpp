/*
 * Forks a child, gathers what it writes until end of file or a deadline, then reaps it. The
 * methods share pid_: while positive, the child is this object's to kill and wait for; at -1,
 * Kill, Wait and the destructor do nothing. ReadAll gives up the read end, so one call must
 * collect the whole output.
 */
#include "platform/child_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kesp {

Result<ChildPipe> ChildPipe::Start(const std::function<int(int writeFd)>& child) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return Failure{std::strerror(errno)};
  UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  const pid_t pid = fork();
  if (pid < 0) return Failure{std::strerror(errno)};
  if (pid == 0) {
    readEnd.reset();
    _exit(child(writeEnd.get()));
  }
  // The parent's write end closes as this returns; left open, it would keep ReadAll from ever
  // seeing end of file.
  return ChildPipe(pid, std::move(readEnd));
}

ChildPipe::ChildPipe(ChildPipe&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), readEnd_(std::move(other.readEnd_)) {}

ChildPipe::~ChildPipe() {
  if (pid_ > 0) {
    Kill();
    Wait();
  }
}

ChildPipe::Output ChildPipe::ReadAll(Deadline deadline) {
  Output out;
  for (;;) {
    int timeout = -1;
    if (deadline != Deadline::max()) {
      // Rounded up: with 0.4 ms left, rounding down would give 0 and report late too early.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        out.late = true;
        break;
      }
      timeout = static_cast<int>(left.count());
    }
    pollfd p{readEnd_.get(), POLLIN, 0};
    const int ready = poll(&p, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      out.late = true;
      break;
    }
    if (ready < 0) break;
    char buffer[1024];
    // A hangup also wakes poll; read then drains the remaining bytes before returning 0.
    const ssize_t n = read(readEnd_.get(), buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.bytes.append(buffer, static_cast<size_t>(n));
  }
  readEnd_.reset();
  return out;
}

void ChildPipe::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

int ChildPipe::Wait() {
  int status = 0;
  if (pid_ <= 0) return status;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

}  // namespace kesp
