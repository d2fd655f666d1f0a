#include "platform/wire/wire_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kesp::wire {

namespace {

// Milliseconds left until `deadline`, at least 0, rounded up so that a wait
// never ends a hair before the deadline and spins.
int MillisLeft(Deadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool WaitFor(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, MillisLeft(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

int ConnectToService(const std::string& path, std::chrono::milliseconds timeout,
                     std::string& error, bool* refused) {
  if (refused) *refused = false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
    error = "socket path too long: " + path;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  while (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN) {
      // The service's listen backlog is full. A Unix socket does not go on
      // connecting in the background as TCP does (the socket stays
      // unconnected), so the connect is tried again, every 10 ms until the
      // deadline.
      if (MillisLeft(deadline) == 0) {
        error = "no answer from " + path;
        close(fd);
        return -1;
      }
      poll(nullptr, 0, std::min(10, MillisLeft(deadline)));
      continue;
    }
    if (refused) *refused = (e == ENOENT || e == ECONNREFUSED);
    error = path + ": " + std::strerror(e);
    close(fd);
    return -1;
  }
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
    error = "the service on " + path + " belongs to another user";
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, Deadline deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool ReadFrame(int fd, Frame& out, Deadline deadline, std::string& error, AnswerWait wait) {
  // A frame is read only as the answer to the one frame in flight, so nothing
  // can follow it in the socket: wait first (the answer is never there the
  // instant the request has gone) and then take as much as a whole frame can
  // be, which is normally the whole answer in one read.
  std::vector<uint8_t> buf(kHeaderSize + kMaxPayload);
  size_t have = 0;
  for (;;) {
    if (wait == AnswerWait::kPoll && !WaitFor(fd, POLLIN, deadline)) {
      error = "the service did not answer in time";
      return false;
    }
    const ssize_t got = recv(fd, buf.data() + have, buf.size() - have, 0);
    if (got < 0 && wait == AnswerWait::kInReceive && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The socket's receive timeout ran out.
      error = "the service did not answer in time";
      return false;
    }
    if (got == 0) {
      error = have == 0 ? kClosedUnanswered : "the service closed the connection in the middle of its answer";
      return false;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      // A reset is a service that closed with the call still unread.
      error = errno == ECONNRESET && have == 0 ? kClosedUnanswered : std::strerror(errno);
      return false;
    }
    have += static_cast<size_t>(got);
    size_t consumed = 0;
    const DecodeResult r = DecodeFrame(std::span<const uint8_t>(buf.data(), have), out, consumed);
    if (r == DecodeResult::kNeedMore) continue;
    if (r != DecodeResult::kOk) {
      error = DescribeDecodeResult(r);
      return false;
    }
    if (consumed != have) {
      error = "the service sent more than one answer";
      return false;
    }
    return true;
  }
}

bool WaitInReceive(int fd, std::chrono::milliseconds timeout) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) == 0;
}

ssize_t SendWithDescriptors(int fd, std::span<const uint8_t> bytes, std::span<const int> descriptors,
                            Deadline deadline) {
  std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
  iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control.data();
  msg.msg_controllen = control.size();
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
  std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * descriptors.size());
  for (;;) {
    const ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) {
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(fd, POLLOUT, deadline)) return -1;
        continue;
      }
      return n;
    }
  }
}

ssize_t ReceiveWithDescriptors(int fd, std::span<uint8_t> into, int flags, size_t maxDescriptors,
                               std::vector<int>& descriptors, bool& truncated) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxReceivedDescriptors)];
  iovec iov{into.data(), into.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = CMSG_SPACE(sizeof(int) * std::min(maxDescriptors, kMaxReceivedDescriptors));
  const ssize_t n = recvmsg(fd, &msg, flags | MSG_CMSG_CLOEXEC);
  truncated = false;
  if (n < 0) return n;
  truncated = (msg.msg_flags & MSG_CTRUNC) != 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int passed;
      std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
      descriptors.push_back(passed);
    }
  }
  return n;
}

bool Exchange(int fd, FrameType type, std::span<const uint8_t> payload, Frame& answer,
              std::chrono::milliseconds timeout, std::string& error, AnswerWait wait,
              std::span<const int> descriptors) {
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  const std::vector<uint8_t> frame = EncodeFrame(type, payload);
  size_t sent = 0;
  if (!descriptors.empty()) {
    const ssize_t n = SendWithDescriptors(fd, frame, descriptors, deadline);
    if (n <= 0) {
      error = "cannot send to the service";
      return false;
    }
    sent = static_cast<size_t>(n);
  }
  if (!WriteAll(fd, std::span<const uint8_t>(frame).subspan(sent), deadline)) {
    const bool closed = errno == EPIPE || errno == ECONNRESET;
    // A service that turns a newcomer away says why and closes at once,
    // perhaps before the frame went: its reason may wait to be read.
    if (closed && ReadFrame(fd, answer, std::chrono::steady_clock::now(), error, AnswerWait::kPoll))
      return true;
    error = closed ? kClosedUnanswered : "cannot send to the service";
    return false;
  }
  return ReadFrame(fd, answer, deadline, error, wait);
}

}  // namespace kesp::wire
