// The DOS multiplex interrupt (INT 2Fh, AH = 15h) through which the CD layer
// reaches the drive service. This is the CD layer's only way out of the system:
// one call, its registers and the memory the registers point at.
#pragma once

#include <cstdint>
#include <span>

namespace kesp {

// Registers of one INT 2Fh call. Only the ones the CD layer uses are kept.
struct MultiplexRegs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  bool carry = false;  // set by the service on failure (AX=1501h)
};

class Multiplex {
 public:
  virtual ~Multiplex() = default;

  // Makes one INT 2Fh call with `regs` and writes the service's registers back.
  //  - AX=1500h: `memory` and `transfer` are empty; BX, CX come back.
  //  - AX=1501h: `memory` is the caller's device list (26 entries of 5 bytes);
  //    the service fills it and sets or clears carry.
  //  - AX=1510h: CX is the drive letter, `memory` the DeviceRequest block
  //    (its length byte says how much of it is the request) and `transfer`
  //    the IOCTL control block the request's transfer address stands for (empty
  //    for PLAY, STOP and RESUME AUDIO). The service writes the status word
  //    into `memory` and its answer into `transfer`.
  // When no service answers at all, AX=1500h leaves BX at 0, exactly as on a
  // PC without MSCDEX, and the other calls change nothing and set carry.
  virtual void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory,
                           std::span<uint8_t> transfer) = 0;
};

}  // namespace kesp
