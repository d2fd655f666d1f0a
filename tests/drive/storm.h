// A storm in miniature, for the drive service's tests and its benchmark:
// peers that reconnect the moment they are closed, each keeping the service
// as busy as its kind does.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/wire/wire.h"
#include "tests/drive/requests.h"

namespace kesp::testing {

class Storm {
 public:
  enum class Kind {
    kIdle,     // connect and say nothing until the service closes them
    kCalling,  // connect, make one Q-channel call, read its answer, close, connect again
    kPolling,  // stay connected and make a call every kPollEvery, like an open panel
  };
  static constexpr std::chrono::milliseconds kPollEvery{250};

  // `threads` threads, each keeping `each` peers of `kind` going until the
  // storm ends.
  Storm(const std::string& path, int threads, int each, Kind kind = Kind::kIdle) {
    for (int t = 0; t < threads; ++t)
      threads_.emplace_back([this, path, each, kind] { Rage(path, each, kind); });
  }
  ~Storm() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  long Connects() const { return connects_; }
  long Answers() const { return answers_; }

  // The frame of one Q-channel call, the request a panel makes most.
  static std::vector<uint8_t> QChannelFrame() {
    wire::CallMessage call;
    call.ax = 0x1510;
    call.cx = 3;
    call.memory = drive::testing::IoctlRequest(11);
    call.transfer.assign(11, 0);
    call.transfer[0] = 12;
    return wire::EncodeFrame(wire::FrameType::kCall, wire::EncodeCall(call));
  }

 private:
  struct Peer {
    int fd = -1;
    std::vector<uint8_t> in;
    std::chrono::steady_clock::time_point nextCall;
    bool waiting = false;  // a call is out and its answer not yet read
  };

  void Rage(const std::string& path, int each, Kind kind) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const std::vector<uint8_t> call = QChannelFrame();
    std::vector<Peer> peers(static_cast<size_t>(each));
    std::vector<pollfd> polls;
    std::vector<Peer*> polled;
    const auto drop = [](Peer& p) {
      close(p.fd);
      p = Peer{};
    };
    while (!stop_) {
      polls.clear();
      polled.clear();
      const auto now = std::chrono::steady_clock::now();
      for (Peer& p : peers) {
        if (p.fd < 0) {
          p.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
          if (connect(p.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(p.fd);
            p.fd = -1;
            continue;
          }
          ++connects_;
          p.nextCall = now;
        }
        if (kind != Kind::kIdle && !p.waiting && now >= p.nextCall) {
          if (send(p.fd, call.data(), call.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(call.size())) {
            drop(p);
            continue;
          }
          p.waiting = true;
        }
        polls.push_back({p.fd, POLLIN, 0});
        polled.push_back(&p);
      }
      if (polls.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      poll(polls.data(), polls.size(), 5);
      for (size_t i = 0; i < polls.size(); ++i) {
        if (!polls[i].revents) continue;
        Peer& p = *polled[i];
        uint8_t c[512];
        const ssize_t n = recv(p.fd, c, sizeof(c), 0);
        if (n <= 0) {
          drop(p);
          continue;
        }
        p.in.insert(p.in.end(), c, c + n);
        wire::Frame f;
        size_t used = 0;
        if (wire::DecodeFrame(p.in, f, used) != wire::DecodeResult::kOk) continue;
        p.in.erase(p.in.begin(), p.in.begin() + static_cast<long>(used));
        if (f.type == wire::FrameType::kCallAnswer) ++answers_;
        p.waiting = false;
        if (kind == Kind::kCalling) {
          drop(p);
        } else if (kind == Kind::kPolling) {
          p.nextCall = std::chrono::steady_clock::now() + kPollEvery;
        }
      }
    }
    for (Peer& p : peers)
      if (p.fd >= 0) close(p.fd);
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> connects_{0};
  std::atomic<long> answers_{0};
  std::vector<std::thread> threads_;
};

}  // namespace kesp::testing
