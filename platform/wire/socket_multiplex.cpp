#include "platform/wire/socket_multiplex.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_request.h"
#include "platform/little_endian.h"
#include "platform/wire/wire.h"
#include "platform/wire/wire_socket.h"

namespace kesp {

namespace {

void Fail(MultiplexRegs& regs) {
  if (regs.ax == kGetDriveCount)
    regs.bx = 0;
  else
    regs.carry = true;
}

// Asks for the drive-state page on the connection `fd` within `timeoutMs`:
// returns the page's descriptor, or -1 when the service gives none (an older
// service, or one that could not make it), with the reason in `error`. The
// connection is still usable only when `usable` comes back true; `refused`
// says the service answered with something else than a page answer.
int RequestPage(int fd, int timeoutMs, std::string& error, bool& usable, bool& refused) {
  using namespace wire;
  usable = false;
  refused = false;
  const std::vector<uint8_t> request = EncodeFrame(FrameType::kPageRequest, {});
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    error = std::string("the page request was not sent: ") + std::strerror(errno);
    return -1;
  }
  // The answer: a frame of its own, with the page's descriptor on its first
  // byte. Read whole (it is a few bytes), the descriptor taken on the way.
  std::vector<uint8_t> bytes;
  int page = -1;
  const int64_t deadline = MonotonicNanos() + int64_t{timeoutMs} * 1'000'000;
  Frame frame;
  size_t consumed = 0;
  for (;;) {
    const DecodeResult r = DecodeFrame(bytes, frame, consumed);
    if (r == DecodeResult::kOk) break;
    if (r != DecodeResult::kNeedMore) {
      refused = true;
      error = DescribeDecodeResult(r);
      if (page >= 0) close(page);
      return -1;
    }
    const int64_t left = deadline - MonotonicNanos();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left / 1'000'000 + 1)) <= 0) {
      error = "no answer to the page request";
      if (page >= 0) close(page);
      return -1;
    }
    uint8_t buffer[64];
    // Exactly as much as the frame still lacks, so that no byte of a later
    // frame is taken here.
    const size_t want = bytes.size() < kHeaderSize ? kHeaderSize - bytes.size()
                                                   : kHeaderSize + LoadLe32(bytes, 4) - bytes.size();
    std::vector<int> passed;
    bool truncated = false;
    const ssize_t n = ReceiveWithDescriptors(fd, std::span<uint8_t>(buffer, std::min(want, sizeof buffer)),
                                             MSG_DONTWAIT, 1, passed, truncated);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // The first descriptor is the page; any other is not kept.
    for (const int p : passed) {
      if (page < 0) {
        page = p;
      } else {
        close(p);
      }
    }
    if (n <= 0) {
      error = "the service closed the connection at the page request";
      if (page >= 0) close(page);
      return -1;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (frame.type != FrameType::kPageAnswer) {
    // An older service that knows no page says so and closes.
    refused = true;
    error = "the service hands out no page";
    if (page >= 0) close(page);
    return -1;
  }
  usable = true;
  if (page < 0) error = "the service has no page";
  return page;
}

}  // namespace

SocketMultiplex::SocketMultiplex(std::string socketPath, std::chrono::milliseconds timeout)
    : path_(socketPath.empty() ? wire::SocketPath() : std::move(socketPath)), timeout_(timeout) {}

SocketMultiplex::~SocketMultiplex() { Disconnect(); }

bool SocketMultiplex::AnswerFromPage(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer) {
  if (!page_) return false;
  if (!page_->Alive()) {
    // The service ended or died: its successor hands out a page of its own.
    page_.reset();
    return false;
  }
  wire::DriveState state;
  return page_->Read(state) && wire::AnswerFromState(state, wire::MonotonicNanos(), regs, memory, transfer);
}

void SocketMultiplex::Disconnect() {
  fd_.reset();
  pageAsked_ = false;
}

void SocketMultiplex::LimitTotalWait(std::chrono::milliseconds budget) {
  totalDeadline_ = Clock::now() + budget;
}

void SocketMultiplex::LiftTotalWait() { totalDeadline_ = Clock::time_point::max(); }

void SocketMultiplex::Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory,
                                  std::span<uint8_t> transfer) {
  if (memory.size() > wire::kMaxBlock || transfer.size() > wire::kMaxBlock) {
    Fail(regs);
    return;
  }
  const Clock::time_point now = Clock::now();
  if (now >= totalDeadline_ || (gone_ && now < retryAt_)) {
    Fail(regs);
    return;
  }
  // While the service answers, what the page answers needs no round trip.
  // Once a call has found it stuck, the page is not taken either until it
  // answers again, so that the drive is "not answering" for every request.
  if (!gone_ && AnswerFromPage(regs, memory, transfer)) return;
  Clock::duration wait = timeout_;
  if (totalDeadline_ != Clock::time_point::max()) wait = std::min(wait, totalDeadline_ - now);
  if (Call(regs, memory, transfer, wait)) {
    gone_ = false;
    return;
  }
  Disconnect();
  Fail(regs);
  // A busy service is there and answers; it is asked again on the next call.
  if (busy_) return;
  // A call that used up its whole wait met a service that is stuck: one try
  // a second from now on, rather than a full wait on every call. A service
  // that refuses or closes at once costs nothing to try again, unless it was
  // gone; a call cut short by the total wait says nothing of the service.
  const Clock::time_point after = Clock::now();
  if (gone_ || (wait == Clock::duration(timeout_) && after - now >= wait)) {
    gone_ = true;
    retryAt_ = after + kRetryAfter;
  }
}

DiscTitleTexts SocketMultiplex::AskDiscTexts(int track) const {
  DiscTitleTexts texts;
  std::string error;
  const std::chrono::milliseconds wait{250};
  const int fd = wire::ConnectToService(path_, wait, error);
  if (fd < 0) return texts;
  wire::ControlMessage message{wire::Verb::kTitle, track > 0 ? std::to_string(track) : ""};
  wire::Frame answer;
  wire::ControlAnswer reply;
  const bool answered = wire::Exchange(fd, wire::FrameType::kControl, wire::EncodeControl(message), answer,
                                       wait, error) &&
                        answer.type == wire::FrameType::kControlAnswer &&
                        wire::DecodeControlAnswer(answer.payload, reply) && reply.ok;
  close(fd);
  if (!answered) return texts;
  // "album" or "track", two numbers or times, a length, the title and the
  // performer, separated by tabs.
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    const size_t tab = reply.text.find('\t', at);
    fields.push_back(reply.text.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  if (fields.size() >= 6) {
    texts.title = fields[4];
    texts.performer = fields[5];
  }
  return texts;
}

bool SocketMultiplex::Call(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer,
                           Clock::duration wait) {
  const Clock::time_point end = Clock::now() + wait;
  busy_ = false;
  auto pause = std::chrono::milliseconds(1);
  bool retried = false;
  for (;;) {
    const bool reused = static_cast<bool>(fd_);
    bool closed = false;
    if (CallOnce(regs, memory, transfer, end, closed)) return true;
    Disconnect();
    // A connection the service closed before it read the call (it makes
    // room for newcomers by closing its oldest idle ones) is made again
    // once: the call never reached the drive.
    if (closed && reused && !retried) {
      retried = true;
      continue;
    }
    // A service with every connection busy is asked again, with growing
    // pauses, while the call's wait lasts: its table turns over quickly.
    if (!busy_ || Clock::now() + pause >= end) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

bool SocketMultiplex::CallOnce(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer,
                               Clock::time_point end, bool& closed) {
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()));
  };
  const Clock::duration wait = end - Clock::now();
  std::string error;
  if (!fd_) {
    fd_.reset(wire::ConnectToService(path_, left(), error));
    if (!fd_) return false;
    // The panel's calls wait for their answer in the read itself, bounded by
    // the socket's timeouts of one call's wait; where the socket will not
    // take them, in poll() as before.
    waitInReceive_ = wire::WaitInReceive(fd_.get(), timeout_);
  }
  // Under an overall limit a call may have less than its whole wait left,
  // which only poll() can hold to.
  const wire::AnswerWait how = waitInReceive_ && wait >= Clock::duration(timeout_)
                                   ? wire::AnswerWait::kInReceive
                                   : wire::AnswerWait::kPoll;
  wire::CallMessage call;
  call.ax = regs.ax;
  call.bx = regs.bx;
  call.cx = regs.cx;
  call.dx = regs.dx;
  call.carry = regs.carry;
  call.memory.assign(memory.begin(), memory.end());
  call.transfer.assign(transfer.begin(), transfer.end());

  wire::Frame answer;
  wire::CallMessage reply;
  if (!wire::Exchange(fd_.get(), wire::FrameType::kCall, wire::EncodeCall(call), answer, left(), error, how)) {
    closed = error == wire::kClosedUnanswered;
    return false;
  }
  if (answer.type == wire::FrameType::kProtocolError &&
      std::string(answer.payload.begin(), answer.payload.end()) == wire::kBusyText) {
    busy_ = true;
    return false;
  }
  // An answer whose blocks are not the size of ours is not an answer to this
  // call; nothing of it is taken.
  if (answer.type != wire::FrameType::kCallAnswer || !wire::DecodeCall(answer.payload, reply) ||
      reply.memory.size() != memory.size() || reply.transfer.size() != transfer.size())
    return false;
  regs.ax = reply.ax;
  regs.bx = reply.bx;
  regs.cx = reply.cx;
  regs.dx = reply.dx;
  regs.carry = reply.carry;
  std::copy(reply.memory.begin(), reply.memory.end(), memory.begin());
  std::copy(reply.transfer.begin(), reply.transfer.end(), transfer.begin());
  TakePage(left());
  return true;
}

void SocketMultiplex::TakePage(std::chrono::milliseconds left) {
  // Once a connection, after the service has answered on it, and on the
  // panel's road only (also on a connection the command line made before the
  // panel opened): the command line's few calls under their total wait are
  // not worth a round trip more, and a service that does not answer is not
  // asked for more than its answer.
  if (page_ || !askForPage_ || pageAsked_ || totalDeadline_ != Clock::time_point::max()) return;
  pageAsked_ = true;
  std::string error;
  bool usable = false, refused = false;
  // A service answers at once; one that does not is not waited for beyond a
  // fraction of a call's wait, and is asked again on its next connection.
  const int page = RequestPage(fd_.get(), static_cast<int>(std::min<int64_t>(left.count(), kPageWait.count())),
                               error, usable, refused);
  if (page >= 0) page_ = wire::DrivePageReader::Map(page, error);
  if (!usable) {
    // A service without pages refuses the request and closes: it is not
    // asked again. Either way this connection is done with; the next call
    // makes a new one.
    if (refused) askForPage_ = false;
    Disconnect();
  }
}

}  // namespace kesp
