// Builds DeviceRequest blocks the way the player's CD layer sends them, and
// sends them to any Multiplex (the engine in process, or the socket client).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/multiplex.h"

namespace kesp::drive::testing {

struct Answer {
  uint16_t status = 0;
  bool carry = false;
  std::vector<uint8_t> request;   // the request block as it came back
  std::vector<uint8_t> transfer;  // the control block as the driver left it
  uint8_t Error() const { return (status & 0x8000) ? static_cast<uint8_t>(status & 0xFF) : 0; }
  bool Busy() const { return (status & 0x0200) != 0; }
};

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline uint32_t PackedMsf(uint32_t frames) {
  return (frames / 4500) << 16 | ((frames % 4500) / 75) << 8 | (frames % 75);
}
inline uint32_t MsfFrames(uint32_t packed) {
  return ((packed >> 16) & 0xFF) * 4500 + ((packed >> 8) & 0xFF) * 75 + (packed & 0xFF);
}

inline std::vector<uint8_t> Header(uint8_t length, uint8_t command) {
  std::vector<uint8_t> r(length < 13 ? 13 : length, 0);
  r[0] = length;
  r[2] = command;
  return r;
}

inline std::vector<uint8_t> IoctlRequest(uint16_t transferLength) {
  std::vector<uint8_t> r = Header(26, 3);
  Put16(r, 18, transferLength);
  return r;
}

inline std::vector<uint8_t> PlayRequest(uint32_t start, uint32_t count, uint8_t mode = 1) {
  std::vector<uint8_t> r = Header(22, 132);
  r[13] = mode;
  Put32(r, 14, start);
  Put32(r, 18, count);
  return r;
}

inline Answer Send(Multiplex& mux, std::vector<uint8_t> request, std::vector<uint8_t> transfer = {},
                   uint16_t driveLetter = 3) {
  MultiplexRegs regs;
  regs.ax = 0x1510;
  regs.cx = driveLetter;
  mux.Interrupt2F(regs, request, transfer);
  Answer a;
  a.status = static_cast<uint16_t>(request.size() >= 5 ? request[3] | (request[4] << 8) : 0);
  a.carry = regs.carry;
  a.request = request;
  a.transfer = transfer;
  return a;
}

// IOCTL INPUT with control block `code` of `length` bytes; byte 1 = `arg`.
inline Answer Ioctl(Multiplex& mux, uint8_t code, size_t length, uint8_t arg = 0) {
  std::vector<uint8_t> block(length, 0);
  block[0] = code;
  if (length > 1) block[1] = arg;
  return Send(mux, IoctlRequest(static_cast<uint16_t>(length)), block);
}

inline Answer Play(Multiplex& mux, uint32_t startFrame, uint32_t count) {
  return Send(mux, PlayRequest(PackedMsf(startFrame), count));
}
inline Answer Stop(Multiplex& mux) { return Send(mux, Header(13, 133)); }
inline Answer Resume(Multiplex& mux) { return Send(mux, Header(13, 136)); }

// The Q-channel as plain numbers.
struct QChannel {
  uint8_t control = 0, track = 0, index = 0;
  uint32_t relative = 0, absolute = 0;  // frames
};

inline QChannel ReadQ(Multiplex& mux) {
  const Answer a = Ioctl(mux, 12, 11);
  const auto& b = a.transfer;
  QChannel q;
  q.control = b[1];
  q.track = b[2];
  q.index = b[3];
  q.relative = b[4] * 4500u + b[5] * 75u + b[6];
  q.absolute = b[8] * 4500u + b[9] * 75u + b[10];
  return q;
}

}  // namespace kesp::drive::testing
