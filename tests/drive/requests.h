// Builds DeviceRequest blocks the way the player's CD layer sends them, and
// sends them to any Multiplex (the engine in process, or the socket client).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "drive/disc.h"
#include "platform/device_request.h"
#include "platform/little_endian.h"
#include "platform/multiplex.h"
#include "platform/red_book.h"

namespace kesp::drive::testing {

struct Answer {
  uint16_t status = 0;
  bool carry = false;
  std::vector<uint8_t> request;   // the request block as it came back
  std::vector<uint8_t> transfer;  // the control block as the driver left it
  int16_t Error() const { return RequestResult(status); }
  bool Busy() const { return (status & kStatusBusy) != 0; }
};

// A header of `command` whose length byte says `length`; the block is never
// shorter than a header, whatever the length byte claims.
inline std::vector<uint8_t> Header(uint8_t length, uint8_t command) {
  std::vector<uint8_t> r(std::max<size_t>(length, kHeaderLength), 0);
  r[kAtLength] = length;
  r[kAtCommand] = command;
  return r;
}

template <size_t N>
std::vector<uint8_t> Block(const std::array<uint8_t, N>& built) {
  return std::vector<uint8_t>(built.begin(), built.end());
}

inline std::vector<uint8_t> IoctlRequest(uint16_t transferLength) {
  return Block(BuildIoctlInput(0, kTransferAddress, transferLength));
}

inline std::vector<uint8_t> PlayRequest(uint32_t start, uint32_t count, uint8_t mode = kRedBookAddressing) {
  return Block(BuildPlayAudio(0, start, count, mode));
}

inline Answer Send(Multiplex& mux, std::vector<uint8_t> request, std::vector<uint8_t> transfer = {},
                   uint16_t driveLetter = 3) {
  MultiplexRegs regs;
  regs.ax = kSendRequest;
  regs.cx = driveLetter;
  mux.Interrupt2F(regs, request, transfer);
  Answer a;
  a.status = RequestReader(request).Status();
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
  return Send(mux, PlayRequest(FramesToMsf(startFrame), count));
}
inline Answer Stop(Multiplex& mux) { return Send(mux, Block(BuildStopAudio(0))); }
inline Answer Resume(Multiplex& mux) { return Send(mux, Block(BuildResumeAudio(0))); }

// The Q-channel as plain numbers.
struct QChannel {
  uint8_t control = 0, track = 0, index = 0;
  uint32_t relative = 0, absolute = 0;  // frames
};

inline QChannel ReadQ(Multiplex& mux) {
  const Answer a = Ioctl(mux, kControlQChannel, kQChannelLength);
  const auto& b = a.transfer;
  QChannel q;
  q.control = b[1];
  q.track = b[2];
  q.index = b[3];
  q.relative = b[4] * kFramesPerMinute + b[5] * kFramesPerSecond + b[6];
  q.absolute = b[8] * kFramesPerMinute + b[9] * kFramesPerSecond + b[10];
  return q;
}

}  // namespace kesp::drive::testing
