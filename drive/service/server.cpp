#include "drive/service/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

// The most a failed load writes to the service's stderr: one line of this
// many bytes at most.
constexpr size_t kMaxLoadLine = 1024;

}  // namespace

Server::Server(DriveEngine& engine, DiscLoader loader)
    : engine_(engine), loader_(std::move(loader)) {}

Server::~Server() {
  StopLoader();
  for (Client& c : clients_) close(c.fd);
  CloseListener();
  if (lockFd_ >= 0) close(lockFd_);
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
  // Where the directory is not fit (on /tmp another user may have made it
  // first), the service does not start; it says which path it meant to use,
  // what is wrong with it, and how to choose another.
  if (std::string problem = wire::CheckSocketDirectory(path, true); !problem.empty())
    return "mscdex: cannot use " + path + ": " + problem + "; " + wire::HowToChooseSocket();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path))
    return "mscdex: socket path too long: " + path;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  // The lock comes before the look at a stale socket: two services started
  // together would otherwise both find it stale, both remove and bind, and
  // one of them would serve a socket file that no longer exists. The lock
  // file is never removed, since a service that opened it just before the
  // removal would then hold the lock of a file nobody else can see.
  const std::string lockPath = path + ".lock";
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (lockFd_ < 0) return "mscdex: cannot open " + lockPath + ": " + std::strerror(errno);
  if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    close(lockFd_);
    lockFd_ = -1;
    if (e == EWOULDBLOCK) return AlreadyRunning(path);
    return "mscdex: cannot lock " + lockPath + ": " + std::strerror(e);
  }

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
  // A deep queue: a peer that finds it full cannot connect at all (a Unix
  // socket does not wait in the background), while a queued one is served
  // within a few turns of the loop.
  if (listen(listenFd_, SOMAXCONN) != 0) {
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
  if (pipe2(loadDone_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Started here rather than in the constructor: a detaching service forks
  // between the two, and a thread does not survive a fork.
  stopLoading_ = false;
  loadThread_ = std::thread([this] { LoadLoop(); });

  std::vector<pollfd> fds;
  while (!quit_) {
    ++turn_;
    fds.clear();
    fds.push_back({stopFd, POLLIN, 0});
    // Listened to even with a full table: a newcomer may take the place of an
    // idle connection, or is told that there is no room.
    fds.push_back({listenFd_, POLLIN, 0});
    fds.push_back({loadDone_[0], POLLIN, 0});
    const Clock::time_point before = Clock::now();
    Clock::time_point wakeAt = Clock::time_point::max();
    for (const Client& c : clients_) {
      short events = 0;
      if (!c.closeWhenFlushed && !c.loading && c.out.size() < kMaxPendingOutput) events |= POLLIN;
      if (!c.out.empty()) events |= POLLOUT;
      fds.push_back({c.fd, events, 0});
      if (!c.in.empty() && !c.loading) wakeAt = std::min(wakeAt, c.partialSince + kPartialFrameDeadline);
    }
    // No timeout unless a frame is half there: the idle service sleeps until
    // a peer or a signal wakes it.
    int timeout = -1;
    if (wakeAt != Clock::time_point::max())
      timeout = wakeAt <= before ? 0
                                 : static_cast<int>(
                                       std::chrono::ceil<std::chrono::milliseconds>(wakeAt - before).count());
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) break;
    if (fds[2].revents & POLLIN) TakeLoadResult();

    const Clock::time_point now = Clock::now();
    const size_t polled = fds.size() - 3;
    std::vector<bool> drop(clients_.size(), false);
    for (size_t i = 0; i < polled && i < clients_.size(); ++i) {
      Client& c = clients_[i];
      const short rev = fds[i + 3].revents;
      if (c.loading ? (rev & (POLLHUP | POLLERR)) != 0 : (rev & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (c.loading || !Receive(c)) drop[i] = true;
      }
      if (!drop[i] && !c.out.empty() && !Flush(c)) drop[i] = true;
      if (!drop[i] && c.closeWhenFlushed && c.out.empty()) drop[i] = true;
      if (!drop[i] && c.out.size() >= kMaxPendingOutput) drop[i] = true;
      if (!drop[i] && !c.in.empty() && !c.loading && now - c.partialSince >= kPartialFrameDeadline)
        drop[i] = true;
    }
    for (size_t i = drop.size(); i-- > 0;) {
      if (!drop[i]) continue;
      close(clients_[i].fd);
      clients_.erase(clients_.begin() + static_cast<long>(i));
    }
    if (fds[1].revents & POLLIN) Accept();
  }
  StopLoader();
  // Give the peer of an unload its answer before the service goes away.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (Client& c : clients_)
    if (!c.out.empty()) wire::WriteAll(c.fd, c.out, deadline);
}

void Server::Accept() {
  for (size_t taken = 0; taken < kAcceptsPerTurn; ++taken) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: all taken; other errors: try again on the next wake
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
      close(fd);
      continue;
    }
    if (clients_.size() >= kMaxClients && !MakeRoom()) {
      // Every connection is in use: say so rather than leave the peer to
      // guess from a closed socket. One small frame always fits the empty
      // send buffer of a new connection, so this never waits.
      const std::string why = "the drive service has no room for another connection";
      const std::vector<uint8_t> bytes = wire::EncodeFrame(
          wire::FrameType::kProtocolError, std::vector<uint8_t>(why.begin(), why.end()));
      if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        // The peer is gone already; nothing to tell it.
      }
      close(fd);
      continue;
    }
    Client client;
    client.fd = fd;
    client.id = nextClientId_++;
    client.acceptTurn = turn_;
    client.lastFrame = Clock::now();
    clients_.push_back(std::move(client));
    // A verb sends its frame right after connecting, so it is usually there
    // already: answered now, it gets through even while a storm turns the
    // table over.
    Client& added = clients_.back();
    bool keep = Receive(added);
    if (keep && !added.out.empty()) keep = Flush(added);
    if (keep && added.closeWhenFlushed && added.out.empty()) keep = false;
    if (!keep) {
      close(added.fd);
      clients_.pop_back();
    }
  }
}

bool Server::MakeRoom() {
  const Clock::time_point now = Clock::now();
  size_t oldest = clients_.size();
  for (size_t i = 0; i < clients_.size(); ++i) {
    const Client& c = clients_[i];
    // Not a client that waits for its load, one accepted in this very turn
    // (it has not had a chance to speak), or one that spoke just now.
    if (c.loading || c.acceptTurn == turn_) continue;
    if (c.sentFrame && now - c.lastFrame < kInUseFor) continue;
    if (oldest == clients_.size() || c.lastFrame < clients_[oldest].lastFrame) oldest = i;
  }
  if (oldest == clients_.size()) return false;
  close(clients_[oldest].fd);
  clients_.erase(clients_.begin() + static_cast<long>(oldest));
  return true;
}

bool Server::Receive(Client& client) {
  uint8_t buffer[4096];
  const ssize_t n = recv(client.fd, buffer, sizeof(buffer), 0);
  if (n == 0) return false;  // the peer closed, perhaps in the middle of a frame
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (client.in.empty()) client.partialSince = Clock::now();
  client.in.insert(client.in.end(), buffer, buffer + n);
  AnswerBuffered(client);
  return true;
}

void Server::AnswerBuffered(Client& client) {
  while (!client.closeWhenFlushed && !client.loading) {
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
    client.lastFrame = Clock::now();
    client.partialSince = client.lastFrame;  // whatever follows was begun just now
    client.sentFrame = true;
    Answer(client, frame);
  }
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
      if (message.verb == wire::Verb::kLoad) {
        if (loadBusy_) {
          SendAnswer(client, {false, "mscdex: another disc is still being loaded"});
          return;
        }
        loadBusy_ = true;
        client.loading = true;
        {
          std::lock_guard<std::mutex> hold(loadMutex_);
          job_ = LoadJob{client.id, message.argument};
        }
        loadWake_.notify_one();
        return;
      }
      const ControlOutcome outcome = HandleControl(engine_, message, loader_, titles_);
      SendAnswer(client, outcome.answer);
      if (outcome.quit) quit_ = true;
      return;
    }
    default:
      ProtocolError(client, "unexpected frame type");
      return;
  }
}

void Server::SendAnswer(Client& client, const wire::ControlAnswer& answer) {
  const std::vector<uint8_t> bytes =
      wire::EncodeFrame(wire::FrameType::kControlAnswer, wire::EncodeControlAnswer(answer));
  client.out.insert(client.out.end(), bytes.begin(), bytes.end());
}

void Server::ProtocolError(Client& client, const std::string& why) {
  const std::vector<uint8_t> text(why.begin(), why.end());
  const std::vector<uint8_t> bytes = wire::EncodeFrame(wire::FrameType::kProtocolError, text);
  client.out.insert(client.out.end(), bytes.begin(), bytes.end());
}

void Server::LoadLoop() {
  for (;;) {
    LoadJob job;
    {
      std::unique_lock<std::mutex> hold(loadMutex_);
      loadWake_.wait(hold, [this] { return stopLoading_ || job_.has_value(); });
      // A service that ends does not start another load.
      if (stopLoading_) return;
      job = std::move(*job_);
      job_.reset();
    }
    LoadResult result;
    result.client = job.client;
    result.disc = loader_(job.argument, result.error);
    {
      std::lock_guard<std::mutex> hold(loadMutex_);
      result_ = std::move(result);
    }
    if (write(loadDone_[1], "x", 1) < 0) {
      // The pipe holds a wake-up already (it is never drained below one).
    }
  }
}

void Server::TakeLoadResult() {
  char drain[16];
  while (read(loadDone_[0], drain, sizeof(drain)) > 0) {
  }
  std::optional<LoadResult> result;
  {
    std::lock_guard<std::mutex> hold(loadMutex_);
    result.swap(result_);
  }
  if (!result) return;
  loadBusy_ = false;
  const wire::ControlAnswer answer = FinishLoad(engine_, std::move(result->disc), result->error);
  // One line per failed load, however much the image had to complain about.
  if (!answer.ok) std::fprintf(stderr, "%s\n", wire::FitText(answer.text, kMaxLoadLine).c_str());
  for (Client& c : clients_) {
    if (c.id != result->client) continue;
    c.loading = false;
    SendAnswer(c, answer);
    AnswerBuffered(c);
    break;
  }
}

void Server::StopLoader() {
  if (loadThread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(loadMutex_);
      stopLoading_ = true;
    }
    loadWake_.notify_one();
    loadThread_.join();
  }
  for (int& fd : loadDone_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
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
