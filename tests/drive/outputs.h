// What the tests of the drive's file and pipe outputs share: child programs
// (mscdex, Snapcast's server and clients) with their output captured, a disc
// of noise whose every stretch of samples is found at one place only, and
// readers of named pipes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "drive/disc.h"
#include "drive/service/control.h"
#include "platform/wire/socket_multiplex.h"
#include "platform/wire/wire.h"
#include "tests/drive/requests.h"
#include "tests/support/scratch_dir.h"

namespace kesp::drive::testing {

using namespace std::chrono_literals;

// The deadline that only ends a hung run: nothing here takes a fraction of it.
constexpr std::chrono::seconds kGenerous{20};

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A program run by a test. Its stdout is a pipe the test reads (kept whole
// by a thread, so the program never waits on the test), its stderr a file.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }

  // `inChild` runs in the new process before exec (a limit, a mount): only
  // system calls there.
  void Start(std::vector<std::string> argv, const std::string& stderrPath,
             std::function<void()> inChild = nullptr) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t parent = getpid();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // A test that dies (a crash, a test runner's timeout) takes its
      // programs with it: no server of a test outlives it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out[1], 1);
      const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
      if (inChild) inChild();
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] {
      char buffer[65536];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
        if (n <= 0) continue;
        std::lock_guard lock(mutex_);
        out_.append(buffer, static_cast<size_t>(n));
      }
      close(fd);
    });
  }

  std::string Stdout() {
    std::lock_guard lock(mutex_);
    return out_;
  }

  // Waits until `test` holds for the stdout so far; false at the deadline.
  bool WaitForStdout(const std::function<bool(const std::string&)>& test,
                     std::chrono::milliseconds deadline = kGenerous) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!test(Stdout())) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }

  // Waits for the program to end: its exit code, 128 + a signal that ended
  // it, or nothing at the deadline.
  std::optional<int> WaitExit(std::chrono::milliseconds deadline = kGenerous) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string out_;
};

// A fresh directory of the test's own, removed with everything in it.
class TempDir : public kesp::testing::ScratchDir {
 public:
  TempDir() : kesp::testing::ScratchDir("kesp-output") {}
};

// A disc of pseudo-random noise as a CUE image: two tracks of `seconds`
// together, the second starting halfway. Noise, unlike a tone, is found at
// one place of the disc only, so a stretch of output says where it came from.
struct NoiseDisc {
  std::string cue;
  std::vector<int16_t> pcm;  // the whole program area, from absolute frame 150

  NoiseDisc(const TempDir& dir, unsigned seconds) {
    pcm.resize(size_t{seconds} * 75 * kSamplesPerFrame * 2);
    uint32_t x = 4711;
    for (int16_t& v : pcm) {
      x = x * 1664525u + 1013904223u;
      v = static_cast<int16_t>(x >> 16);
    }
    std::ofstream bin(dir / "noise.bin", std::ios::binary);
    for (int16_t v : pcm) bin.put(static_cast<char>(v & 0xFF)).put(static_cast<char>((v >> 8) & 0xFF));
    cue = dir / "noise.cue";
    const unsigned half = seconds / 2;
    std::ofstream(cue) << "FILE \"noise.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 01 "
                       << (half / 60 < 10 ? "0" : "") << half / 60 << ":" << (half % 60 < 10 ? "0" : "")
                       << half % 60 << ":00\n";
  }

  // The little-endian bytes of `count` frames from absolute frame `start`.
  std::string Bytes(uint32_t start, uint32_t count) const {
    std::string bytes;
    const size_t first = size_t{start - 150} * kSamplesPerFrame * 2;
    for (size_t i = first; i < first + size_t{count} * kSamplesPerFrame * 2; ++i) {
      bytes.push_back(static_cast<char>(pcm[i] & 0xFF));
      bytes.push_back(static_cast<char>((pcm[i] >> 8) & 0xFF));
    }
    return bytes;
  }
};

// Finds stretches of a disc's samples in a stream of output: an index of
// every sample pair's place on the disc, by the pair and the next one.
class PcmLocator {
 public:
  explicit PcmLocator(const std::string& discBytes) : disc_(discBytes) {
    for (size_t at = 0; at + 8 <= disc_.size(); at += 4) index_.emplace(Key(disc_.data() + at), at);
  }

  // Where in the disc's bytes the `length` bytes of `output` from `at` are
  // found whole, at a sample pair's boundary; nothing when they are not.
  std::optional<size_t> Find(const std::string& output, size_t at, size_t length) const {
    if (at + length > output.size() || length < 8) return std::nullopt;
    const auto [first, last] = index_.equal_range(Key(output.data() + at));
    for (auto it = first; it != last; ++it)
      if (it->second + length <= disc_.size() && disc_.compare(it->second, length, output, at, length) == 0)
        return it->second;
    return std::nullopt;
  }

  // The output cut into the stretches of the disc it holds, in order: where
  // each begins in the output and on the disc and how long it is, in whole
  // sample pairs. A stretch not found on the disc ends the list, with
  // `disc` npos: the output has lost its alignment or holds something else.
  struct Stretch {
    size_t output = 0, disc = 0, length = 0;
  };
  std::vector<Stretch> Stretches(const std::string& output) const {
    std::vector<Stretch> found;
    size_t at = 0;
    while (at + 8 <= output.size()) {
      const auto place = Find(output, at, 8);
      if (!place) {
        found.push_back({at, std::string::npos, output.size() - at});
        break;
      }
      size_t length = 8;
      while (at + length + 4 <= output.size() && *place + length + 4 <= disc_.size() &&
             disc_.compare(*place + length, 4, output, at + length, 4) == 0)
        length += 4;
      found.push_back({at, *place, length});
      at += length;
    }
    return found;
  }

 private:
  static uint64_t Key(const char* at) {
    uint64_t k;
    std::memcpy(&k, at, sizeof(k));
    return k;
  }

  const std::string disc_;
  std::unordered_multimap<uint64_t, size_t> index_;
};

// A reader of a named pipe, opened without waiting for a writer.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~PipeReader() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }

  // Reads until `bytes` have come, or the deadline. While no writer has the
  // pipe open, a read finds its end; the reader waits on for one.
  std::string Read(size_t bytes, std::chrono::milliseconds deadline = kGenerous) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (got.size() < bytes && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(fd_, buffer, std::min(sizeof(buffer), bytes - got.size()));
      if (n > 0)
        got.append(buffer, static_cast<size_t>(n));
      else
        std::this_thread::sleep_for(5ms);  // no writer at the moment
    }
    return got;
  }

  // Everything up to the writer's end, once it has written `atLeast` bytes.
  std::string ReadToEnd(size_t atLeast, std::chrono::milliseconds deadline = kGenerous) {
    std::string got = Read(atLeast, deadline);
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof(buffer))) > 0) got.append(buffer, static_cast<size_t>(n));
    return got;
  }

  // Bytes waiting in the pipe.
  size_t Queued() const {
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) == 0 ? static_cast<size_t>(n) : 0;
  }

 private:
  int fd_;
};

// The answer of `mscdex VERB` as the program prints it, from the service on
// `socket`.
inline std::string Verb(const std::string& socket, wire::Verb verb) {
  wire::ControlMessage message;
  message.verb = verb;
  std::ostringstream out, err;
  RunVerb(socket, message, out, err);
  return out.str() + err.str();
}

// A TCP port on 127.0.0.1 that nothing listens on at the moment.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// True once something accepts connections on 127.0.0.1:`port`.
inline bool WaitForListener(int port, std::chrono::milliseconds deadline = kGenerous) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    if (up) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The program `name` on PATH, or "" without it.
inline std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

inline bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds deadline = kGenerous) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!test()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

inline uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// One mscdex in a directory of its own.
class Service {
 public:
  Service() : socket_(dir_ / "mscdex.sock") { setenv("KESP_MSCDEX_SOCKET", socket_.c_str(), 1); }
  ~Service() { unsetenv("KESP_MSCDEX_SOCKET"); }

  // Starts `mscdex --foreground ARGS` and waits for its announcement, then
  // for its first answer: the service answers once its output is open.
  void Start(std::vector<std::string> args, std::function<void()> inChild = nullptr) {
    std::vector<std::string> argv = {KESP_MSCDEX_PATH, "--foreground"};
    argv.insert(argv.end(), args.begin(), args.end());
    child_.Start(argv, Stderr(), std::move(inChild));
    ASSERT_TRUE(child_.WaitForStdout([](const std::string& s) { return s.find('\n') != std::string::npos; }))
        << "no announcement; stderr: " << ReadFile(Stderr());
    ASSERT_NE(child_.Stdout().find("socket " + socket_), std::string::npos)
        << child_.Stdout() << ReadFile(Stderr());
    ASSERT_NE(Status().find(" in drive D:"), std::string::npos) << ReadFile(Stderr());
  }

  std::string Status() const { return Verb(socket_, wire::Verb::kStatus); }
  bool Busy(SocketMultiplex& mux) const { return Ioctl(mux, 12, 11).Busy(); }
  // Waits for the play to end by itself.
  bool WaitUntilIdle(SocketMultiplex& mux) const {
    return WaitUntil([&] { return !Busy(mux); });
  }
  // Waits until the head has moved `frames` on from where it is now.
  bool WaitForTheHead(SocketMultiplex& mux, uint32_t frames) const {
    const uint32_t from = ReadQ(mux).absolute;
    return WaitUntil([&] { return ReadQ(mux).absolute >= from + frames; });
  }

  // Sends SIGTERM and checks that the service ends by itself, cleanly.
  void ExpectEndsOnSigterm(const std::string& state) {
    child_.Signal(SIGTERM);
    const std::optional<int> code = child_.WaitExit();
    ASSERT_TRUE(code) << state << ": still running after SIGTERM";
    EXPECT_EQ(*code, 0) << state;
    EXPECT_NE(child_.Stdout().find("mscdex: drive service ended"), std::string::npos) << state;
    struct stat st{};
    EXPECT_NE(stat(socket_.c_str(), &st), 0) << state << ": socket file left";
  }

  std::optional<int> Unload() {
    Verb(socket_, wire::Verb::kUnload);
    return child_.WaitExit();
  }

  const TempDir& Dir() const { return dir_; }
  std::string Stderr() const { return dir_ / "stderr"; }
  const std::string& Socket() const { return socket_; }
  Child& Process() { return child_; }

 private:
  TempDir dir_;
  std::string socket_;
  Child child_;
};

}  // namespace kesp::drive::testing
