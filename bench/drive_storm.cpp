// The drive service under load, as a separate process the way the player
// meets it. Figures and goals:
//   requests/s and p99 of device requests for 50 and 200 polling clients;
//   `status` latency while 1,000 clients storm the socket (goal p99 < 100 ms)
//   and while 1,000 calling peers and 64 polling panels do (goal: 20 in a row,
//   each within 100 ms, in a full table and in one of 64)
//   and SIGTERM during the storm (goal: ends within 1 s);
//   `status` latency while loads run (goal p99 < 50 ms);
//   resident memory over 3,000 failed loads (goal: within 1 MB);
//   a half-sent frame closed by the service after its 1 s deadline (goal:
//   between 1 and 1.5 s);
//   a call to a service that never answers given up after its 1 s wait
//   (goal: at most 1.2 s), and the 35 calls of a panel pass that follow
//   failing at once while it counts as gone (goal: below 100 ms in all).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/wire/socket_multiplex.h"
#include "platform/wire/wire.h"
#include "platform/wire/wire_socket.h"
#include "tests/drive/requests.h"
#include "tests/drive/storm.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace kesp;
using kesp::testing::Storm;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())))];
}

class Service {
 public:
  // With `openLimit`, the service may open no more descriptors than that.
  Service(const std::string& dir, std::vector<std::string> args, rlim_t openLimit = 0) {
    socket_ = dir + "/mscdex.sock";
    setenv("KESP_MSCDEX_SOCKET", socket_.c_str(), 1);
    std::vector<std::string> argv = {KESP_MSCDEX_PATH, "--foreground", "--audio", "null"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = kesp::testing::Spawn(argv, nullptr, "/dev/null", openLimit);
    for (int i = 0; i < 200; ++i) {
      std::string error;
      const int fd = wire::ConnectToService(socket_, 100ms, error);
      if (fd >= 0) {
        close(fd);
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::fprintf(stderr, "mscdex did not start\n");
    std::exit(1);
  }
  ~Service() { kesp::testing::KillAndReap(pid_); }
  // How long the service takes to end after SIGTERM (or -1 ms: not in 5 s).
  double Terminate() {
    const auto t0 = Clock::now();
    kill(pid_, SIGTERM);
    while (Clock::now() - t0 < 5s) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return Ms(Clock::now() - t0);
      }
      std::this_thread::sleep_for(1ms);
    }
    return -1;
  }
  long RssKb() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }
  const std::string& Socket() const { return socket_; }

 private:
  std::string socket_;
  pid_t pid_ = -1;
};

// One verb over a connection of its own, as `mscdex VERB` sends it. The time
// it took, or a negative number when it was not answered.
double Verb(const std::string& path, wire::Verb verb, const std::string& argument = "") {
  const auto t0 = Clock::now();
  std::string error;
  const int fd = wire::ConnectToService(path, 2000ms, error);
  if (fd < 0) return -1;
  wire::Frame answer;
  const bool ok = wire::Exchange(fd, wire::FrameType::kControl, wire::EncodeControl({verb, argument}),
                                 answer, 10000ms, error) &&
                  answer.type == wire::FrameType::kControlAnswer;
  close(fd);
  return ok ? Ms(Clock::now() - t0) : -1;
}

// One Q-channel read, the request the panel makes most; true when answered.
bool QChannel(Multiplex& mux) {
  const drive::testing::Answer a = drive::testing::Ioctl(mux, kControlQChannel, kQChannelLength);
  return !a.carry && !(a.status & kStatusError);
}

// `clients` players polling as fast as they can for `length`.
void Throughput(const std::string& path, int clients, std::chrono::seconds length) {
  std::mutex mutex;
  std::vector<double> latencies;
  std::atomic<long> failed{0};
  std::vector<std::thread> threads;
  const auto end = Clock::now() + length;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      SocketMultiplex mux(path);
      std::vector<double> mine;
      while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (QChannel(mux))
          mine.push_back(Ms(Clock::now() - t0));
        else
          ++failed;
      }
      std::lock_guard<std::mutex> hold(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (std::thread& t : threads) t.join();
  std::printf("%3d clients: %8.0f requests/s answered, p50 %.3f ms, p99 %.3f ms, %ld calls refused\n", clients,
              static_cast<double>(latencies.size()) / static_cast<double>(length.count()),
              Percentile(latencies, 50), Percentile(latencies, 99), failed.load());
}


// Status latencies: `count` verbs one after another.
std::vector<double> Statuses(const std::string& path, int count, long* unanswered) {
  std::vector<double> v;
  for (int i = 0; i < count; ++i) {
    const double ms = Verb(path, wire::Verb::kStatus);
    if (ms < 0)
      ++*unanswered;
    else
      v.push_back(ms);
  }
  return v;
}

}  // namespace

int main() {
  // The storm holds a thousand descriptors in this one process.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
  setrlimit(RLIMIT_NOFILE, &files);
  signal(SIGPIPE, SIG_IGN);

  const kesp::testing::ScratchDir scratch("kesp-bench-storm");
  if (scratch.Path().empty()) std::abort();
  const std::string dir = scratch.Path();
  bool met = true;
  const auto goal = [&](bool ok, const char* what) {
    if (!ok) {
      std::printf("FAIL: %s\n", what);
      met = false;
    }
  };

  {
    Service service(dir, {"--tracks", "60,60,60"});
    Throughput(service.Socket(), 50, 3s);
    Throughput(service.Socket(), 200, 3s);
  }

  {
    Service service(dir, {"--tracks", "60,60,60"});
    double terminateMs = 0;
    std::vector<double> during;
    long unanswered = 0, connects = 0;
    {
      Storm storm(service.Socket(), 8, 125);  // 1,000 clients
      std::this_thread::sleep_for(500ms);
      during = Statuses(service.Socket(), 300, &unanswered);
      connects = storm.Connects();
      terminateMs = service.Terminate();
    }
    std::printf("status during a 1,000-client storm (%ld connects): p50 %.2f ms, p99 %.2f ms, max %.2f ms, "
                "%ld of 300 unanswered\n",
                connects, Percentile(during, 50), Percentile(during, 99), Percentile(during, 100), unanswered);
    std::printf("SIGTERM during the storm: ended after %.1f ms\n", terminateMs);
    goal(unanswered == 0 && Percentile(during, 99) < 100, "status p99 below 100 ms during the storm");
    goal(terminateMs >= 0 && terminateMs < 1000, "SIGTERM ends the service within 1 s during a storm");
  }

  // Storms of peers that all count as active: 1,000 that connect, call and
  // reconnect at once beside 64 panels polling 4 times a second. 20 status
  // verbs in a row, each on a connection of its own; goal: every one served
  // within 100 ms. In a full-sized table and in one of 64, where newcomers
  // take the places of the oldest connections.
  for (const rlim_t openLimit : {rlim_t{0}, rlim_t{96}}) {
    Service service(dir, {"--tracks", "60,60,60"}, openLimit);
    std::vector<double> during;
    long unanswered = 0, answers = 0;
    {
      Storm callers(service.Socket(), 8, 125, Storm::Kind::kCalling);
      Storm panels(service.Socket(), 4, 16, Storm::Kind::kPolling);
      std::this_thread::sleep_for(1s);
      during = Statuses(service.Socket(), 20, &unanswered);
      answers = callers.Answers() + panels.Answers();
    }
    const char* table = openLimit == 0 ? "full-sized table" : "table of 64";
    std::printf("20 status verbs during a storm of 1,000 calling peers and 64 polling panels (%s, %ld calls "
                "answered): max %.2f ms (goal below 100 ms), p50 %.2f ms, %ld unanswered\n",
                table, answers, Percentile(during, 100), Percentile(during, 50), unanswered);
    goal(unanswered == 0 && Percentile(during, 100) < 100,
         openLimit == 0 ? "every status within 100 ms during an active storm"
                        : "every status within 100 ms during an active storm on a table of 64");
  }

  {
    // A megabyte sheet that libcue chokes on, character by character.
    const std::string flood = dir + "/flood.cue";
    {
      std::ofstream f(flood);
      f << "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
      const std::string junk(79, '@');
      for (int i = 0; i < 13000; ++i) f << junk << "\n";
    }
    Service service(dir, {"--tracks", "60,60,60"});
    std::atomic<bool> loading{true};
    std::atomic<int> loads{0};
    std::thread loader([&] {
      const auto end = Clock::now() + 4s;
      while (Clock::now() < end) {
        Verb(service.Socket(), wire::Verb::kLoad, "image:" + flood);
        ++loads;
      }
      loading = false;
    });
    std::vector<double> during;
    long unanswered = 0;
    while (loading) {
      std::vector<double> some = Statuses(service.Socket(), 10, &unanswered);
      during.insert(during.end(), some.begin(), some.end());
      std::this_thread::sleep_for(5ms);
    }
    loader.join();
    std::printf("status during %d loads of a 1 MB sheet: %zu answers, p50 %.2f ms, p99 %.2f ms, %ld unanswered\n",
                loads.load(), during.size(), Percentile(during, 50), Percentile(during, 99), unanswered);
    goal(unanswered == 0 && Percentile(during, 99) < 50, "status p99 below 50 ms while loads run");
  }

  {
    // 99 tracks, the last of a mode libcue does not know: libcue reads the
    // whole sheet, then refuses it (and leaks what it built).
    const std::string refused = dir + "/refused.cue";
    {
      std::ofstream f(refused);
      f << "FILE \"a.bin\" BINARY\n";
      for (int t = 1; t <= 99; ++t) {
        char line[96];
        std::snprintf(line, sizeof(line), "  TRACK %02d %s\n    TITLE \"Track %d\"\n    INDEX 01 %02d:00:00\n", t,
                      t == 99 ? "SOUND" : "AUDIO", t, t);
        f << line;
      }
    }
    Service service(dir, {"--tracks", "60,60,60"});
    for (int i = 0; i < 100; ++i) Verb(service.Socket(), wire::Verb::kLoad, "image:" + refused);
    const long before = service.RssKb();
    const auto t0 = Clock::now();
    for (int i = 0; i < 3000; ++i) Verb(service.Socket(), wire::Verb::kLoad, "image:" + refused);
    const double seconds = Ms(Clock::now() - t0) / 1000;
    const long after = service.RssKb();
    std::printf("3,000 failed loads of a 99-track sheet in %.1f s: VmRSS %ld kB before, %ld kB after (%+ld kB)\n",
                seconds, before, after, after - before);
    goal(after - before < 1024, "resident memory within 1 MB over 3,000 failed loads");
  }

  {
    // Half a frame, then nothing: the service closes the connection once the
    // frame has been half there for its deadline.
    Service service(dir, {"--tracks", "60"});
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, service.Socket().c_str(), sizeof(addr.sun_path) - 1);
    double closedMs = -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
      const std::vector<uint8_t> frame = wire::EncodeFrame(wire::FrameType::kCall, std::vector<uint8_t>(40, 0));
      const auto t0 = Clock::now();
      if (send(fd, frame.data(), frame.size() / 2, MSG_NOSIGNAL) > 0) {
        pollfd p{fd, POLLIN, 0};
        uint8_t c[64];
        if (poll(&p, 1, 10000) > 0 && recv(fd, c, sizeof(c), 0) == 0) closedMs = Ms(Clock::now() - t0);
      }
    }
    close(fd);
    std::printf("a half-sent frame: closed by the service after %.0f ms (goal 1000 to 1500 ms)\n", closedMs);
    goal(closedMs >= 1000 && closedMs <= 1500, "a half-sent frame is closed between 1 and 1.5 s");
  }

  {
    // Something that takes connections and never answers: the first call
    // waits its second, the panel pass after it fails at once.
    const std::string stuck = dir + "/stuck.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, stuck.c_str(), sizeof(addr.sun_path) - 1);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listener, 64) != 0)
      std::abort();
    SocketMultiplex mux(stuck);
    MultiplexRegs regs;
    regs.ax = 0x1500;
    auto t0 = Clock::now();
    mux.Interrupt2F(regs, {}, {});
    const double firstMs = Ms(Clock::now() - t0);
    t0 = Clock::now();
    for (int i = 0; i < 35; ++i) {
      regs = {};
      regs.ax = 0x1500;
      mux.Interrupt2F(regs, {}, {});
    }
    const double passMs = Ms(Clock::now() - t0);
    close(listener);
    std::printf("a service that never answers: the first call gives up after %.0f ms (goal at most 1200 ms), "
                "the 35 calls after it take %.2f ms (goal below 100 ms)\n",
                firstMs, passMs);
    goal(firstMs >= 1000 && firstMs <= 1200, "a call gives up on a silent service after its 1 s wait");
    goal(passMs < 100, "calls to a service that counts as gone fail at once");
  }

  return met ? 0 : 1;
}
