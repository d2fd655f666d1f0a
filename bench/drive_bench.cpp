// The drive service's socket costs: one device request round trip through
// the real server and socket client, against a bare Unix socket ping-pong of
// the same size measured in the same run, and a whole CdInit of the player's
// CD layer on a 21-track disc; and the engine's own answers in process, what
// the service spends on a request once it has read it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cd/audio.h"
#include "drive/service/control.h"
#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "drive/service/server.h"
#include "platform/wire/socket_multiplex.h"
#include "platform/wire/wire.h"
#include "tests/drive/requests.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace kesp;

// A Q-channel request frame and its answer are about this long on the wire.
constexpr size_t kMessageBytes = 8 + 13 + 26 + 11;

// A scratch folder for a socket; the program gives up without one.
std::string TempDir(const kesp::testing::ScratchDir& scratch) {
  if (scratch.Path().empty()) std::abort();
  return scratch.Path();
}

// An mscdex service in this process: engine, server thread, its socket.
class LocalService {
 public:
  explicit LocalService(std::vector<double> tracks)
      : dir_(TempDir(scratch_)),
        engine_(drive::MakeToneDisc(tracks, true).value()),
        server_(engine_, drive::LoadDisc) {
    if (pipe(stop_) != 0) std::abort();
    path_ = dir_ + "/mscdex.sock";
    if (!server_.Bind(path_)) std::abort();
    thread_ = std::thread([this] { server_.Run(stop_[0]); });
  }
  ~LocalService() {
    if (write(stop_[1], "x", 1) != 1) std::abort();
    thread_.join();
    server_.RemoveSocket();
    close(stop_[0]);
    close(stop_[1]);
  }
  const std::string& Path() const { return path_; }

 private:
  kesp::testing::ScratchDir scratch_{"kesp-bench"};
  std::string dir_, path_;
  drive::DriveEngine engine_;
  drive::Server server_;
  int stop_[2];
  std::thread thread_;
};

// A bare echo over a bound Unix stream socket: what any round trip costs.
class EchoPeer {
 public:
  EchoPeer() : dir_(TempDir(scratch_)) {
    path_ = dir_ + "/echo.sock";
    listen_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listen_, 1) != 0)
      std::abort();
    thread_ = std::thread([this] {
      const int fd = accept(listen_, nullptr, nullptr);
      char buf[kMessageBytes];
      for (;;) {
        size_t got = 0;
        while (got < sizeof(buf)) {
          const ssize_t n = recv(fd, buf + got, sizeof(buf) - got, 0);
          if (n <= 0) {
            close(fd);
            return;
          }
          got += static_cast<size_t>(n);
        }
        if (send(fd, buf, sizeof(buf), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(buf))) break;
      }
      close(fd);
    });
    client_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(client_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) std::abort();
  }
  ~EchoPeer() {
    close(client_);
    thread_.join();
    close(listen_);
    unlink(path_.c_str());
  }
  void PingPong() {
    char buf[kMessageBytes] = {1};
    if (send(client_, buf, sizeof(buf), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(buf))) std::abort();
    size_t got = 0;
    while (got < sizeof(buf)) {
      const ssize_t n = recv(client_, buf + got, sizeof(buf) - got, 0);
      if (n <= 0) std::abort();
      got += static_cast<size_t>(n);
    }
  }

 private:
  kesp::testing::ScratchDir scratch_{"kesp-bench"};
  std::string dir_, path_;
  int listen_ = -1, client_ = -1;
  std::thread thread_;
};

// One Q-channel read, the request the panel makes most.
void QChannel(Multiplex& mux) {
  const drive::testing::Answer a = drive::testing::Ioctl(mux, kControlQChannel, kQChannelLength);
  if (a.carry || (a.status & kStatusError)) std::abort();
}

void BM_BareUnixSocketPingPong(benchmark::State& state) {
  EchoPeer echo;
  for (auto _ : state) echo.PingPong();
}
BENCHMARK(BM_BareUnixSocketPingPong);

void BM_DeviceRequestRoundTrip(benchmark::State& state) {
  LocalService service({60, 60, 60});
  SocketMultiplex mux(service.Path());
  for (auto _ : state) QChannel(mux);
}
BENCHMARK(BM_DeviceRequestRoundTrip);

// Counts the INT 2Fh calls that pass through.
class CountingMultiplex : public Multiplex {
 public:
  explicit CountingMultiplex(Multiplex& inner) : inner_(inner) {}
  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer) override {
    ++calls;
    inner_.Interrupt2F(regs, memory, transfer);
  }
  long calls = 0;

 private:
  Multiplex& inner_;
};

// CdInit on a 21-track disc, and how it compares with its budget of 1.5 bare
// round trips per call it makes (counter "of_budget": 1.0 is the budget).
// Each iteration times one CdInit and then as many bare round trips as it
// made calls, so both are measured under the same conditions of the moment
// and the ratio does not swing with the machine's load.
void BM_CdInit21Tracks(benchmark::State& state) {
  LocalService service(std::vector<double>(21, 60));
  SocketMultiplex socketMux(service.Path());
  CountingMultiplex mux(socketMux);
  CdAudio cd(mux);
  if (cd.CdInit() != 0) std::abort();
  const long callsPerInit = mux.calls;
  EchoPeer echo;

  using Clock = std::chrono::steady_clock;
  Clock::duration init{}, bare{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (cd.CdInit() != 0) std::abort();
    const auto t1 = Clock::now();
    state.PauseTiming();
    const auto t2 = Clock::now();
    for (long i = 0; i < callsPerInit; ++i) echo.PingPong();
    const auto t3 = Clock::now();
    state.ResumeTiming();
    init += t1 - t0;
    bare += t3 - t2;
  }
  const double n = static_cast<double>(state.iterations());
  const double bareSeconds = std::chrono::duration<double>(bare).count() / (n * callsPerInit);
  state.counters["calls"] = static_cast<double>(callsPerInit);
  state.counters["bare_rtt_us"] = bareSeconds * 1e6;
  state.counters["of_budget"] = std::chrono::duration<double>(init).count() /
                                (1.5 * std::chrono::duration<double>(bare).count());
}
BENCHMARK(BM_CdInit21Tracks);

// The engine's answer to a Q-channel request, called in process: the
// drive's side of a request with no socket around it.
void BM_EngineQChannel(benchmark::State& state) {
  drive::DriveEngine engine(drive::MakeToneDisc({60, 60, 60}, true).value());
  drive::EngineMultiplex mux(engine);
  for (auto _ : state) QChannel(mux);
}
BENCHMARK(BM_EngineQChannel);

// CdInit on a 21-track disc against the engine in process (kesp-replay's
// drive): every control block the panel asks for, answered by the engine.
void BM_EngineCdInit21Tracks(benchmark::State& state) {
  drive::DriveEngine engine(drive::MakeToneDisc(std::vector<double>(21, 60), true).value());
  drive::EngineMultiplex mux(engine);
  CdAudio cd(mux);
  if (cd.CdInit() != 0) std::abort();
  for (auto _ : state) {
    if (cd.CdInit() != 0) std::abort();
  }
}
BENCHMARK(BM_EngineCdInit21Tracks);

}  // namespace

BENCHMARK_MAIN();
