#include "drive/service/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/wire/wire_socket.h"

namespace kesp::drive {

namespace {

// A client that lets this much of its answers pile up unread is not reading
// them at all; it is dropped rather than buffered without end.
constexpr size_t kMaxPendingOutput = 64 * 1024;

// A second start is most often meant to put another disc in: say how.
std::string AlreadyRunning(const std::string& path) {
  return "mscdex: a drive service is already running on " + path +
         "; to change its disc: mscdex load IMAGE.cue|demo";
}

}  // namespace

Server::Server(DriveEngine& engine, DiscLoader loader)
    : engine_(engine), loader_(std::move(loader)) {}

Server::~Server() {
  for (Client& c : clients_) close(c.fd);
  CloseListener();
}

void Server::CloseListener() {
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

std::string Server::Bind(const std::string& requested) {
  // The resident service changes to "/" once it detaches; a relative path
  // would then no longer name the socket it has to remove when it ends.
  std::string path = requested;
  if (!path.empty() && path[0] != '/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return "mscdex: " + path + ": " + ec.message();
    path = absolute.string();
  }
  if (std::string problem = wire::CheckSocketDirectory(path, true); !problem.empty())
    return "mscdex: " + problem;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path))
    return "mscdex: socket path too long: " + path;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return "mscdex: " + path + " exists and is not a socket";
    std::string error;
    bool refused = false;
    const int probe = wire::ConnectToService(path, std::chrono::milliseconds(1000), error, &refused);
    if (probe >= 0) {
      close(probe);
      return AlreadyRunning(path);
    }
    if (!refused) return "mscdex: " + error;
    // Nobody listens: the socket of a service that died. Take its place.
    unlink(path.c_str());
  }

  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return std::string("mscdex: socket: ") + std::strerror(errno);
  // The directory already keeps others out; the socket's own mode says the same.
  const mode_t oldMask = umask(0077);
  const int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  const int bindError = errno;
  umask(oldMask);
  if (bound != 0) {
    CloseListener();
    if (bindError == EADDRINUSE) return AlreadyRunning(path);
    return "mscdex: cannot bind " + path + ": " + std::strerror(bindError);
  }
  if (listen(listenFd_, 16) != 0) {
    const int e = errno;
    CloseListener();
    unlink(path.c_str());
    return std::string("mscdex: listen: ") + std::strerror(e);
  }
  if (lstat(path.c_str(), &st) == 0) {
    socketDev_ = st.st_dev;
    socketIno_ = st.st_ino;
  }
  path_ = path;
  return "";
}

void Server::RemoveSocket() {
  if (path_.empty()) return;
  struct stat st {};
  // Only our own socket: a newer service may have replaced a stale one.
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == socketDev_ && st.st_ino == socketIno_)
    unlink(path_.c_str());
  path_.clear();
}

void Server::Run(int stopFd) {
  std::vector<pollfd> fds;
  while (!quit_) {
    fds.clear();
    fds.push_back({stopFd, POLLIN, 0});
    fds.push_back({clients_.size() < kMaxClients ? listenFd_ : -1, POLLIN, 0});
    for (const Client& c : clients_) {
      short events = 0;
      if (!c.closeWhenFlushed && c.out.size() < kMaxPendingOutput) events |= POLLIN;
      if (!c.out.empty()) events |= POLLOUT;
      fds.push_back({c.fd, events, 0});
    }
    // No timeout: the service sleeps until a peer or a signal wakes it.
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) break;
    if (fds[1].revents & POLLIN) Accept();

    // Clients accepted just now are beyond the poll set and wait for the next round.
    const size_t polled = fds.size() - 2;
    std::vector<bool> drop(clients_.size(), false);
    for (size_t i = 0; i < polled && i < clients_.size(); ++i) {
      Client& c = clients_[i];
      const short rev = fds[i + 2].revents;
      if (rev & (POLLIN | POLLHUP | POLLERR)) {
        if (!Receive(c)) drop[i] = true;
      }
      if (!drop[i] && !c.out.empty() && !Flush(c)) drop[i] = true;
      if (!drop[i] && c.closeWhenFlushed && c.out.empty()) drop[i] = true;
      if (!drop[i] && c.out.size() >= kMaxPendingOutput) drop[i] = true;
    }
    for (size_t i = drop.size(); i-- > 0;) {
      if (!drop[i]) continue;
      close(clients_[i].fd);
      clients_.erase(clients_.begin() + static_cast<long>(i));
    }
  }
  // Give the peer of an unload its answer before the service goes away.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (Client& c : clients_)
    if (!c.out.empty()) wire::WriteAll(c.fd, c.out, deadline);
}

void Server::Accept() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: all taken; other errors: try again on the next wake
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid() ||
        clients_.size() >= kMaxClients) {
      close(fd);
      continue;
    }
    clients_.push_back(Client{fd, {}, {}, false});
  }
}

bool Server::Receive(Client& client) {
  uint8_t buffer[4096];
  const ssize_t n = recv(client.fd, buffer, sizeof(buffer), 0);
  if (n == 0) return false;  // the peer closed, perhaps in the middle of a frame
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  client.in.insert(client.in.end(), buffer, buffer + n);
  while (!client.closeWhenFlushed) {
    wire::Frame frame;
    size_t consumed = 0;
    const wire::DecodeResult r = wire::DecodeFrame(client.in, frame, consumed);
    if (r == wire::DecodeResult::kNeedMore) break;
    if (r != wire::DecodeResult::kOk) {
      // Without a trustworthy header the stream cannot be resynchronised:
      // say why and close once that is sent.
      ProtocolError(client, wire::DescribeDecodeResult(r));
      client.closeWhenFlushed = true;
      client.in.clear();
      break;
    }
    client.in.erase(client.in.begin(), client.in.begin() + static_cast<long>(consumed));
    Answer(client, frame);
  }
  return true;
}

void Server::Answer(Client& client, const wire::Frame& frame) {
  switch (frame.type) {
    case wire::FrameType::kCall: {
      wire::CallMessage call;
      if (!wire::DecodeCall(frame.payload, call)) {
        ProtocolError(client, "malformed call");
        return;
      }
      MultiplexRegs regs{call.ax, call.bx, call.cx, call.dx, call.carry};
      engine_.Interrupt2F(regs, call.memory, call.transfer);
      call.ax = regs.ax;
      call.bx = regs.bx;
      call.cx = regs.cx;
      call.dx = regs.dx;
      call.carry = regs.carry;
      const std::vector<uint8_t> bytes =
          wire::EncodeFrame(wire::FrameType::kCallAnswer, wire::EncodeCall(call));
      client.out.insert(client.out.end(), bytes.begin(), bytes.end());
      return;
    }
    case wire::FrameType::kControl: {
      wire::ControlMessage message;
      if (!wire::DecodeControl(frame.payload, message)) {
        ProtocolError(client, "malformed control verb");
        return;
      }
      const ControlOutcome outcome = HandleControl(engine_, message, loader_);
      const std::vector<uint8_t> bytes = wire::EncodeFrame(
          wire::FrameType::kControlAnswer, wire::EncodeControlAnswer(outcome.answer));
      client.out.insert(client.out.end(), bytes.begin(), bytes.end());
      if (outcome.quit) quit_ = true;
      return;
    }
    default:
      ProtocolError(client, "unexpected frame type");
      return;
  }
}

void Server::ProtocolError(Client& client, const std::string& why) {
  const std::vector<uint8_t> text(why.begin(), why.end());
  const std::vector<uint8_t> bytes = wire::EncodeFrame(wire::FrameType::kProtocolError, text);
  client.out.insert(client.out.end(), bytes.begin(), bytes.end());
}

bool Server::Flush(Client& client) {
  while (!client.out.empty()) {
    const ssize_t n = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      client.out.erase(client.out.begin(), client.out.begin() + n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace kesp::drive
