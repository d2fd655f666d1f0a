#include "drive/service/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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

Server::Server(DriveEngine& engine, DiscLoader loader, size_t maxClients)
    : engine_(engine), loader_(std::move(loader)), maxClients_(maxClients) {
  if (maxClients_ == 0) {
    rlimit limit{};
    maxClients_ = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                      ? TableSize(limit.rlim_cur)
                      : kMostClients;
  }
}

Server::~Server() {
  StopLoader();
  for (auto& [id, c] : clients_) {
    for (auto& [at, fd] : c.passed) close(fd);
    close(c.fd);
  }
  CloseListener();
  if (lockFd_ >= 0) close(lockFd_);
}

void Server::CloseListener() {
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

Result<void> Server::Bind(const std::string& requested) {
  // The resident service changes to "/" once it detaches; a relative path
  // would then no longer name the socket it has to remove when it ends.
  std::string path = requested;
  if (!path.empty() && path[0] != '/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return Failure{"mscdex: " + path + ": " + ec.message()};
    path = absolute.string();
  }
  // Where the directory is not fit (on /tmp another user may have made it
  // first), the service does not start; it says which path it meant to use,
  // what is wrong with it, and how to choose another.
  if (std::string problem = wire::CheckSocketDirectory(path, true); !problem.empty())
    return Failure{"mscdex: cannot use " + path + ": " + problem + "; " + wire::HowToChooseSocket()};
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path))
    return Failure{"mscdex: socket path too long: " + path};
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  // The lock comes before the look at a stale socket: two services started
  // together would otherwise both find it stale, both remove and bind, and
  // one of them would serve a socket file that no longer exists. The lock
  // file is never removed, since a service that opened it just before the
  // removal would then hold the lock of a file nobody else can see.
  const std::string lockPath = path + ".lock";
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (lockFd_ < 0) return Failure{"mscdex: cannot open " + lockPath + ": " + std::strerror(errno)};
  if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    close(lockFd_);
    lockFd_ = -1;
    if (e == EWOULDBLOCK) return Failure{AlreadyRunning(path)};
    return Failure{"mscdex: cannot lock " + lockPath + ": " + std::strerror(e)};
  }

  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return Failure{"mscdex: " + path + " exists and is not a socket"};
    std::string error;
    bool refused = false;
    const int probe = wire::ConnectToService(path, std::chrono::milliseconds(1000), error, &refused);
    if (probe >= 0) {
      close(probe);
      return Failure{AlreadyRunning(path)};
    }
    if (!refused) return Failure{"mscdex: " + error};
    // Nobody listens: the socket of a service that died. Take its place.
    unlink(path.c_str());
  }

  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return Failure{std::string("mscdex: socket: ") + std::strerror(errno)};
  // The directory already keeps others out; the socket's own mode says the same.
  const mode_t oldMask = umask(0077);
  const int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  const int bindError = errno;
  umask(oldMask);
  if (bound != 0) {
    CloseListener();
    if (bindError == EADDRINUSE) return Failure{AlreadyRunning(path)};
    return Failure{"mscdex: cannot bind " + path + ": " + std::strerror(bindError)};
  }
  // A deep queue: a peer that finds it full cannot connect at all (a Unix
  // socket does not wait in the background), while a queued one is served
  // within a few turns of the loop.
  if (listen(listenFd_, SOMAXCONN) != 0) {
    const int e = errno;
    CloseListener();
    unlink(path.c_str());
    return Failure{std::string("mscdex: listen: ") + std::strerror(e)};
  }
  if (lstat(path.c_str(), &st) == 0) {
    socketDev_ = st.st_dev;
    socketIno_ = st.st_ino;
  }
  path_ = path;
  return {};
}

void Server::RemoveSocket() {
  if (path_.empty()) return;
  struct stat st {};
  // Only our own socket: a newer service may have replaced a stale one.
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == socketDev_ && st.st_ino == socketIno_)
    unlink(path_.c_str());
  path_.clear();
}

size_t Server::TableSize(uint64_t openLimit) {
  // A sheet may open a file a track, and the service has its socket, lock,
  // pipes, audio and bus besides; a quarter of a small limit, at most 256.
  const uint64_t reserve = std::min<uint64_t>(256, std::max<uint64_t>(32, openLimit / 4));
  if (openLimit <= reserve + 8) return 8;
  return static_cast<size_t>(std::min<uint64_t>(kMostClients, openLimit - reserve));
}

void Server::Run(int stopFd) {
  if (pipe2(loadDone_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) return;
  // The tags of the service's own descriptors; clients go by their ids,
  // which start above them.
  constexpr uint64_t kStopTag = 0, kListenTag = 1, kLoadTag = 2;
  nextClientId_ = std::max<uint64_t>(nextClientId_, 16);
  const auto add = [this](int fd, uint64_t tag) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag;
    return epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) == 0;
  };
  if (stopFd >= 0) add(stopFd, kStopTag);
  listenWatched_ = add(listenFd_, kListenTag);
  add(loadDone_[0], kLoadTag);
  // Started here rather than in the constructor: a detaching service forks
  // between the two, and a thread does not survive a fork.
  stopLoading_ = false;
  loadThread_ = std::thread([this] { LoadLoop(); });
  // The drive-state page, made here for the same reason: its keeper thread
  // stands for this process's life. Without one the clients ask over the
  // socket, as they always could.
  std::string pageError;
  page_ = wire::DrivePageWriter::Create(pageError);
  if (!page_) std::fprintf(stderr, "mscdex: %s; clients ask over the socket\n", pageError.c_str());
  engine_.SetPage(page_.get());

  constexpr int kEventsPerTurn = 1024;
  std::vector<epoll_event> events(kEventsPerTurn);
  std::vector<uint64_t> firsts, others;
  while (!quit_) {
    ++turn_;
    // No timeout unless a frame waits for its turn, a frame is half there
    // or accepting is paused: the idle service sleeps until a peer or a
    // signal wakes it.
    const Clock::time_point before = Clock::now();
    Clock::time_point wakeAt = Clock::time_point::max();
    if (!queue_.empty()) wakeAt = before;
    if (nextSweep_ != Clock::time_point()) wakeAt = std::min(wakeAt, nextSweep_);
    if (!listenWatched_) wakeAt = std::min(wakeAt, acceptPausedUntil_);
    int timeout = -1;
    if (wakeAt != Clock::time_point::max())
      timeout = wakeAt <= before ? 0
                                 : static_cast<int>(
                                       std::chrono::ceil<std::chrono::milliseconds>(wakeAt - before).count());
    const int n = epoll_wait(epollFd_, events.data(), kEventsPerTurn, timeout);
    if (n < 0 && errno != EINTR) break;
    bool accept = false;
    firsts.clear();
    others.clear();
    for (int i = 0; i < std::max(n, 0); ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == kStopTag) {
        quit_ = true;
      } else if (tag == kListenTag) {
        accept = true;
      } else if (tag == kLoadTag) {
        TakeLoadResult();
      } else if (auto it = clients_.find(tag); it != clients_.end()) {
        Client& c = it->second;
        const uint32_t got = events[i].events;
        if (got & (EPOLLERR | EPOLLHUP)) {
          // A peer that is gone; its answers have no one to go to.
          if (!(got & EPOLLIN) || c.loading) {
            Drop(c);
            continue;
          }
        }
        if ((got & EPOLLIN) && !Receive(c)) {
          Drop(c);
          continue;
        }
        if ((got & EPOLLOUT) && !Flush(c)) {
          Drop(c);
          continue;
        }
        (c.sentFrame ? others : firsts).push_back(c.id);
      }
    }
    if (quit_) break;

    // Newcomers first, each with its first frame when it came along; then
    // the first frames of the connections that sent nothing so far; then
    // those that waited for their turn; then the rest. One frame a client.
    if (!listenWatched_ && Clock::now() >= acceptPausedUntil_) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = kListenTag;
      listenWatched_ = epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev) == 0;
      accept = true;
    }
    if (accept) Accept();
    const auto serve = [this](uint64_t id) {
      const auto it = clients_.find(id);
      if (it == clients_.end() || it->second.dead) return;
      AnswerOne(it->second);
      if (!Settle(it->second)) Drop(it->second);
    };
    for (uint64_t id : firsts) serve(id);
    for (size_t waiting = queue_.size(); waiting > 0; --waiting) {
      const uint64_t id = queue_.front();
      queue_.pop_front();
      const auto it = clients_.find(id);
      if (it == clients_.end()) continue;
      it->second.queued = false;
      serve(id);
    }
    for (uint64_t id : others) serve(id);

    const Clock::time_point now = Clock::now();
    if (nextSweep_ != Clock::time_point() && now >= nextSweep_) SweepPartials(now);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (!it->second.dead) {
        ++it;
        continue;
      }
      for (auto& [at, fd] : it->second.passed) close(fd);
      close(it->second.fd);
      it = clients_.erase(it);
    }
  }
  StopLoader();
  // The page is given up first: its readers turn to the socket, which is
  // about to say that the service has gone.
  engine_.SetPage(nullptr);
  page_.reset();
  // Give the peer of an unload its answer before the service goes away; one
  // that does not take it in time goes without.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (auto& [id, c] : clients_)
    if (!c.out.empty()) (void)wire::WriteAll(c.fd, c.out, deadline);
  close(epollFd_);
  epollFd_ = -1;
}

void Server::SweepPartials(Clock::time_point now) {
  bool partials = false;
  for (auto& [id, c] : clients_) {
    if (c.dead || c.loading || c.in.empty()) continue;
    if (now - c.partialSince >= kPartialFrameDeadline)
      Drop(c);
    else
      partials = true;
  }
  // Looked at a few times a second while half frames are about; the
  // deadline is kept to within that.
  nextSweep_ = partials ? now + kPartialFrameDeadline / 8 : Clock::time_point();
}

void Server::Drop(Client& client) {
  if (client.dead) return;
  client.dead = true;
  // Gone from epoll with its descriptor's close at the end of the turn; an
  // event of this turn that names it finds it dead.
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, client.fd, nullptr);
}

void Server::Watch(Client& client) {
  uint32_t want = 0;
  // A client is read from only while nothing of its is waiting to be
  // answered: its frames are taken one a turn, and the socket's buffer holds
  // back whatever it sends meanwhile.
  if (!client.closeWhenFlushed && !client.loading && !client.queued && client.out.empty())
    want |= EPOLLIN;
  if (!client.out.empty()) want |= EPOLLOUT;
  if (want == client.watching) return;
  epoll_event ev{};
  ev.events = want;
  ev.data.u64 = client.id;
  if (epoll_ctl(epollFd_, EPOLL_CTL_MOD, client.fd, &ev) == 0) client.watching = want;
}

bool Server::Settle(Client& client) {
  if (!client.out.empty() && !Flush(client)) return false;
  if (client.closeWhenFlushed && client.out.empty()) return false;
  if (client.out.size() >= kMaxPendingOutput) return false;
  if (!client.in.empty() && !client.loading && nextSweep_ == Clock::time_point())
    nextSweep_ = Clock::now() + kPartialFrameDeadline / 8;
  Watch(client);
  return true;
}

void Server::Accept() {
  for (size_t taken = 0; taken < kAcceptsPerTurn; ++taken) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors (the table leaves room, so something else holds
        // them): the queue waits a moment rather than wake the loop at once.
        acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(50);
        epoll_event ev{};
        ev.data.u64 = 1;
        if (epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev) == 0) listenWatched_ = false;
      }
      return;  // EAGAIN: all taken; other errors: try again on the next wake
    }
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
      close(fd);
      continue;
    }
    if (clients_.size() >= maxClients_ && !Evict()) {
      // Every connection has a call in flight: say so rather than leave the
      // peer to guess from a closed socket. One small frame always fits the
      // empty send buffer of a new connection, so this never waits.
      const std::string why = wire::kBusyText;
      const std::vector<uint8_t> bytes = wire::EncodeFrame(
          wire::FrameType::kProtocolError, std::vector<uint8_t>(why.begin(), why.end()));
      if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        // The peer is gone already; nothing to tell it.
      }
      close(fd);
      continue;
    }
    const uint64_t id = nextClientId_++;
    Client& added = clients_[id];
    added.fd = fd;
    added.id = id;
    added.watching = EPOLLIN;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      clients_.erase(id);
      continue;
    }
    // A verb sends its frame right after connecting, so it is usually there
    // already: answered now, before any other client's next frame, it gets
    // through even while a storm turns the table over.
    if (!Receive(added)) {
      Drop(added);
      continue;
    }
    AnswerOne(added);
    if (!Settle(added)) Drop(added);
  }
}

bool Server::Evict() {
  for (auto& [id, c] : clients_) {
    if (!c.dead && InFlight(c)) continue;
    // A call that came but is not read yet is in flight too.
    int unread = 0;
    if (!c.dead && (ioctl(c.fd, FIONREAD, &unread) != 0 || unread > 0)) continue;
    // The oldest connection with nothing in flight: a peer that asks again
    // connects anew, and its call was never read.
    Drop(c);
    for (auto& [at, fd] : c.passed) close(fd);
    c.passed.clear();
    close(c.fd);
    clients_.erase(id);
    return true;
  }
  return false;
}

bool Server::Receive(Client& client) {
  uint8_t buffer[8192];
  std::vector<int> passed;
  bool tooMany = false;
  const ssize_t n = wire::ReceiveWithDescriptors(client.fd, buffer, 0, kMaxPassedDescriptors, passed, tooMany);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  const uint64_t at = client.inStart + client.in.size();
  for (int fd : passed) client.passed.emplace_back(at, fd);
  // Descriptors are held for one frame at a time; a peer that piles them up
  // could use up the service's.
  if (client.passed.size() > kMaxPassedDescriptors) tooMany = true;
  if (tooMany) {
    for (auto& [pos, fd] : client.passed) close(fd);
    client.passed.clear();
    if (!client.closeWhenFlushed) ProtocolError(client, "too many descriptors with one frame");
    client.closeWhenFlushed = true;
    client.in.clear();
    return true;
  }
  if (n == 0) return false;  // the peer closed, perhaps in the middle of a frame
  if (client.closeWhenFlushed) return true;  // nothing more is read from it
  if (client.in.empty()) client.partialSince = Clock::now();
  client.in.insert(client.in.end(), buffer, buffer + n);
  return true;
}

void Server::AnswerOne(Client& client) {
  if (client.closeWhenFlushed || client.loading || client.in.empty()) return;
  if (client.servedTurn == turn_) {
    if (!client.queued) {
      client.queued = true;
      queue_.push_back(client.id);
    }
    return;
  }
  wire::Frame frame;
  size_t consumed = 0;
  const wire::DecodeResult r = wire::DecodeFrame(client.in, frame, consumed);
  if (r == wire::DecodeResult::kNeedMore) return;
  if (r != wire::DecodeResult::kOk) {
    // Without a trustworthy header the stream cannot be resynchronised:
    // say why and close once that is sent.
    ProtocolError(client, wire::DescribeDecodeResult(r));
    client.closeWhenFlushed = true;
    client.in.clear();
    return;
  }
  client.in.erase(client.in.begin(), client.in.begin() + static_cast<long>(consumed));
  client.inStart += consumed;
  // The descriptors that came with this frame's bytes are its own.
  std::vector<int> passed;
  while (!client.passed.empty() && client.passed.front().first < client.inStart) {
    passed.push_back(client.passed.front().second);
    client.passed.pop_front();
  }
  client.partialSince = Clock::now();  // whatever follows was begun just now
  client.sentFrame = true;
  client.servedTurn = turn_;
  Answer(client, frame, std::move(passed));
  // Another whole frame waits for the next turn, behind everyone else's.
  if (!client.in.empty() && !client.loading && !client.closeWhenFlushed) {
    wire::Frame next;
    size_t more = 0;
    if (wire::DecodeFrame(client.in, next, more) != wire::DecodeResult::kNeedMore && !client.queued) {
      client.queued = true;
      queue_.push_back(client.id);
    }
  }
}

void Server::Answer(Client& client, const wire::Frame& frame, std::vector<int> passed) {
  const auto closePassed = [&passed] {
    for (int fd : passed) close(fd);
    passed.clear();
  };
  switch (frame.type) {
    case wire::FrameType::kCall: {
      closePassed();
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
        closePassed();
        ProtocolError(client, "malformed control verb");
        return;
      }
      const bool bySheet = message.verb == wire::Verb::kLoad &&
                           message.argument.rfind(wire::kSheetByDescriptor, 0) == 0;
      // A sheet comes with its descriptors, and nothing else brings any.
      if (bySheet != !passed.empty() || (bySheet && passed.size() != 2)) {
        closePassed();
        SendAnswer(client, {false, bySheet ? "mscdex: the sheet came without its descriptors"
                                           : "mscdex: descriptors came with a verb that takes none"});
        return;
      }
      if (message.verb == wire::Verb::kLoad) {
        if (loadBusy_) {
          closePassed();
          SendAnswer(client, {false, "mscdex: another disc is still being loaded"});
          return;
        }
        loadBusy_ = true;
        client.loading = true;
        LoadJob job{client.id, message.argument};
        if (bySheet) {
          job.argument = message.argument.substr(std::strlen(wire::kSheetByDescriptor));
          job.sheetFd = passed[0];
          job.folderFd = passed[1];
        }
        {
          std::lock_guard<std::mutex> hold(loadMutex_);
          job_ = std::move(job);
        }
        loadWake_.notify_one();
        return;
      }
      const ControlOutcome outcome = HandleControl(engine_, message, loader_, titles_);
      SendAnswer(client, outcome.answer);
      if (outcome.quit) quit_ = true;
      return;
    }
    case wire::FrameType::kPageRequest: {
      closePassed();
      // The page goes along with the answer's first byte. Only onto an empty
      // queue of answers (a client waits for each answer, so it is empty),
      // where the descriptor cannot land beside the bytes of another frame.
      std::vector<uint8_t> bytes = wire::EncodeFrame(wire::FrameType::kPageAnswer, std::vector<uint8_t>{1});
      if (page_ && client.out.empty()) {
        // Without waiting: what does not go now is queued like any answer.
        const int fd = page_->Descriptor();
        const ssize_t n = wire::SendWithDescriptors(client.fd, bytes, std::span<const int>(&fd, 1),
                                                    std::chrono::steady_clock::now());
        if (n > 0) {
          client.out.insert(client.out.end(), bytes.begin() + n, bytes.end());
          return;
        }
      }
      bytes = wire::EncodeFrame(wire::FrameType::kPageAnswer, std::vector<uint8_t>{0});
      client.out.insert(client.out.end(), bytes.begin(), bytes.end());
      return;
    }
    default:
      closePassed();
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
    LoadResult result{job.client, Failure{}};
    if (job.sheetFd >= 0) {
      result.disc = LoadCueImageFrom(job.sheetFd, job.folderFd, job.argument);
      close(job.folderFd);
    } else {
      result.disc = loader_(job.argument);
    }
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
  const wire::ControlAnswer answer = FinishLoad(engine_, std::move(result->disc));
  // One line per failed load, however much the image had to complain about.
  if (!answer.ok) std::fprintf(stderr, "%s\n", wire::FitText(answer.text, kMaxLoadLine).c_str());
  const auto it = clients_.find(result->client);
  if (it == clients_.end() || it->second.dead) return;
  Client& c = it->second;
  c.loading = false;
  SendAnswer(c, answer);
  // Frames it sent meanwhile wait for its next turn.
  if (!c.in.empty() && !c.queued) {
    c.queued = true;
    queue_.push_back(c.id);
  }
  if (!Settle(c)) Drop(c);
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
  // A job the thread never took still holds the sheet's descriptors.
  if (job_ && job_->sheetFd >= 0) {
    close(job_->sheetFd);
    close(job_->folderFd);
  }
  job_.reset();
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
