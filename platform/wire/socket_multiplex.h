// The player's road to the mscdex drive service: each INT 2Fh call travels as
// one frame over the service's Unix socket and the answer comes back the same
// way. With no service there, the calls fail exactly as on a PC without
// MSCDEX, so the player says "please run MSCDEX.EXE first.".
#pragma once

#include <chrono>
#include <string>

#include "platform/multiplex.h"

namespace kesp {

class SocketMultiplex : public Multiplex {
 public:
  // `socketPath` empty: the path of the service's rules (KESP_MSCDEX_SOCKET,
  // XDG_RUNTIME_DIR, /tmp/kesp-UID). No call waits longer than `timeout`, so
  // a stuck service never hangs the player.
  explicit SocketMultiplex(std::string socketPath = "",
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  ~SocketMultiplex() override;

  SocketMultiplex(const SocketMultiplex&) = delete;
  SocketMultiplex& operator=(const SocketMultiplex&) = delete;

  // Connects on the first call and again on the first call after the service
  // went away. A call that cannot be answered leaves BX at 0 for AX=1500h and
  // sets carry for the others, with the memory and transfer blocks untouched.
  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory,
                   std::span<uint8_t> transfer) override;

 private:
  void Disconnect();

  std::string path_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;  // the connection, -1 while there is none
};

}  // namespace kesp
