#include "platform/wire/socket_multiplex.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/wire/wire.h"
#include "platform/wire/wire_socket.h"

namespace kesp {

namespace {

void Fail(MultiplexRegs& regs) {
  if (regs.ax == 0x1500)
    regs.bx = 0;
  else
    regs.carry = true;
}

}  // namespace

SocketMultiplex::SocketMultiplex(std::string socketPath, std::chrono::milliseconds timeout)
    : path_(socketPath.empty() ? wire::SocketPath() : std::move(socketPath)), timeout_(timeout) {}

SocketMultiplex::~SocketMultiplex() { Disconnect(); }

void SocketMultiplex::Disconnect() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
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

bool SocketMultiplex::Call(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer,
                           Clock::duration wait) {
  const Clock::time_point end = Clock::now() + wait;
  busy_ = false;
  auto pause = std::chrono::milliseconds(1);
  bool retried = false;
  for (;;) {
    const bool reused = fd_ >= 0;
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
  if (fd_ < 0) {
    fd_ = wire::ConnectToService(path_, left(), error);
    if (fd_ < 0) return false;
    // The panel's calls wait for their answer in the read itself, bounded by
    // the socket's timeouts of one call's wait; where the socket will not
    // take them, in poll() as before.
    waitInReceive_ = wire::WaitInReceive(fd_, timeout_);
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
  if (!wire::Exchange(fd_, wire::FrameType::kCall, wire::EncodeCall(call), answer, left(), error, how)) {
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
  return true;
}

}  // namespace kesp
