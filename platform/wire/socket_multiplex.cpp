#include "platform/wire/socket_multiplex.h"

#include <unistd.h>

#include <algorithm>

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

void SocketMultiplex::Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory,
                                  std::span<uint8_t> transfer) {
  if (memory.size() > wire::kMaxBlock || transfer.size() > wire::kMaxBlock) {
    Fail(regs);
    return;
  }
  std::string error;
  if (fd_ < 0) {
    fd_ = wire::ConnectToService(path_, timeout_, error);
    if (fd_ < 0) {
      Fail(regs);
      return;
    }
  }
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
  // An answer whose blocks are not the size of ours is not an answer to this
  // call; nothing of it is taken.
  if (!wire::Exchange(fd_, wire::FrameType::kCall, wire::EncodeCall(call), answer, timeout_,
                      error) ||
      answer.type != wire::FrameType::kCallAnswer || !wire::DecodeCall(answer.payload, reply) ||
      reply.memory.size() != memory.size() || reply.transfer.size() != transfer.size()) {
    Disconnect();
    Fail(regs);
    return;
  }
  regs.ax = reply.ax;
  regs.bx = reply.bx;
  regs.cx = reply.cx;
  regs.dx = reply.dx;
  regs.carry = reply.carry;
  std::copy(reply.memory.begin(), reply.memory.end(), memory.begin());
  std::copy(reply.transfer.begin(), reply.transfer.end(), transfer.begin());
}

}  // namespace kesp
