/*
 * Starts programs with fork and execv, and gathers their output and exit status. Whoever calls
 * Spawn owns the pid and the pipe's read end, and has to reap the one through WaitExit or
 * KillAndReap and close the other. RunCommand instead blocks on the shell and reads the output
 * back from files.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace kesp::testing {

pid_t Spawn(const std::vector<std::string>& argv, int* out, const char* errFile, rlim_t openLimit) {
  int ends[2] = {-1, -1};
  // Close-on-exec keeps both ends out of other programs started meanwhile; a stray write end would
  // hold off end of file. The dup2 copy on stdout does not inherit the flag.
  if (out != nullptr && pipe2(ends, O_CLOEXEC) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // A test that dies (a crash, a test runner's timeout) takes its programs
    // with it: no service of a test outlives it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal will come, so the changed parent pid
    // is the only sign.
    if (getppid() != parent) _exit(127);
    if (openLimit != 0) {
      const rlimit limit{openLimit, openLimit};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int null = open("/dev/null", O_WRONLY);
    dup2(out != nullptr ? ends[1] : null, STDOUT_FILENO);
    if (errFile != nullptr) dup2(open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    // execv wants mutable pointers. They point into this copy, which therefore has to stay
    // unchanged until the call.
    std::vector<std::string> all = argv;
    std::vector<char*> args;
    for (std::string& a : all) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers inherited
    // from the test process.
    _exit(127);
  }
  if (out != nullptr) {
    // While the parent held this write end, ReadToEnd would never see the end.
    close(ends[1]);
    if (pid < 0) {
      close(ends[0]);
      return -1;
    }
    *out = ends[0];
  }
  return pid;
}

int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    // A program ended by SIGKILL (9) gives 137.
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (got < 0 && errno != EINTR) return -1;
    // Checked after waitpid, so even a zero limit looks once. After a timeout the program is still
    // running and unreaped.
    if (std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void KillAndReap(pid_t pid) {
  // To kill(), -1 means every process it may signal and 0 the caller's own group, so a failed
  // Spawn's result must stop here.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string ReadLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  pollfd p{fd, POLLIN, 0};
  // The limit starts afresh with each chunk, and bytes that arrive behind the newline in the same
  // chunk are returned too.
  while (line.find('\n') == std::string::npos && poll(&p, 1, static_cast<int>(limit.count())) > 0) {
    char c[256];
    const ssize_t n = read(fd, c, sizeof(c));
    if (n <= 0) break;
    line.append(c, static_cast<size_t>(n));
  }
  return line;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char c[256];
  for (;;) {
    const ssize_t n = read(fd, c, sizeof(c));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(c, static_cast<size_t>(n));
  }
  return text;
}

CommandResult RunCommand(const std::string& commandLine, const std::string& dir, const std::string& tag) {
  CommandResult r;
  const std::string out = dir + "/" + tag + ".out", err = dir + "/" + tag + ".err";
  const int status = std::system((commandLine + " >" + out + " 2>" + err).c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

}  // namespace kesp::testing
