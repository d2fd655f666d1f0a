// A reconnect storm in miniature, for the drive service's tests and its
// benchmark: peers that connect, wait for the service to close them (after
// its "no room" answer) and connect again at once.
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

namespace kesp::testing {

// Peers that reconnect the moment they are closed, as fast as they can, each
// of `threads` threads keeping `each` connections going until `stop`.
class Storm {
 public:
  Storm(const std::string& path, int threads, int each) {
    for (int t = 0; t < threads; ++t)
      threads_.emplace_back([this, path, each] { Rage(path, each); });
  }
  ~Storm() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  long Connects() const { return connects_; }

 private:
  void Rage(const std::string& path, int each) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    std::vector<int> fds(static_cast<size_t>(each), -1);
    std::vector<pollfd> polls;
    while (!stop_) {
      polls.clear();
      for (int& fd : fds) {
        if (fd < 0) {
          fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
          if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(fd);
            fd = -1;
            continue;
          }
          ++connects_;
        }
        polls.push_back({fd, POLLIN, 0});
      }
      if (polls.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      poll(polls.data(), polls.size(), 5);
      for (const pollfd& p : polls) {
        if (!p.revents) continue;
        uint8_t c[256];
        const ssize_t n = recv(p.fd, c, sizeof(c), 0);
        if (n > 0) continue;  // the "no room" frame; the close follows
        for (int& fd : fds)
          if (fd == p.fd) fd = -1;
        close(p.fd);
      }
    }
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> connects_{0};
  std::vector<std::thread> threads_;
};

}  // namespace kesp::testing
