// The lowest layer of the CD audio layer: finds the CD-ROM drive through the
// CD-ROM extension (INT 2Fh, AH = 15h), builds device-driver requests and hands
// them to the driver, and turns the status word the driver writes back into a
// small integer result.
//
// Building a request is kept apart from sending it: the Build* functions of
// platform/device_request.h are pure and return the request bytes;
// MscdexTransport copies them into its fixed buffers and sends them through
// the Multiplex, the only way out.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/device_request.h"
#include "platform/multiplex.h"

namespace kesp {

// The layer's own result beside the driver's error codes: the extension is
// absent or knows no drive.
constexpr int16_t kNoCdRomDrive = 35;

// The media byte of the media-changed control block: the drive says the disc
// was changed since it was last asked (1 is "not changed", 0 "don't know").
constexpr uint8_t kMediaHasChanged = 0xFF;

// A request the extension refuses with carry set and an untouched status word
// (the service went away) gives kGeneralFailure: it never reads as success.

// The layer's state: one instance for the life of the program, all zero at
// the start.
struct MscdexState {
  uint16_t driveLetter = 0;  // 0 = A:, set by FindDrives; every request goes to it
  uint8_t subunit = 0;       // written into every request header; stays 0
  uint16_t driveCount = 0;   // number of CD-ROM drive letters the extension reported
  // Filled by AX=1501h only to prove that the extension answers; not used.
  std::array<uint8_t, kDeviceListLength> deviceList{};
  std::array<uint8_t, kPlayAudioRequestLength> audioRequest{};   // PLAY, STOP, RESUME AUDIO
  std::array<uint8_t, kIoctlInputRequestLength> inputRequest{};  // every IOCTL INPUT
  // The status word the driver wrote back to the last request, 0 when the
  // extension refused the call itself. Its busy bit says whether the drive
  // was playing when it answered.
  uint16_t lastStatus = 0;
};

// Sends the requests. One request at a time: each is built, sent and read
// back before the next, so the two buffers are enough.
class MscdexTransport {
 public:
  explicit MscdexTransport(Multiplex& multiplex) : multiplex_(multiplex) {}

  // 0 when a CD-ROM drive is present and known, 1 otherwise. Makes at most
  // three calls: the drive count, the first drive letter, the device list.
  [[nodiscard]] int16_t FindDrives();

  // Writes `code` into byte 0 of `block`, sends IOCTL INPUT with `length`
  // bytes of `block` as its control block and leaves the answer in it. A
  // block shorter than `length` is refused with kGeneralFailure, unsent.
  [[nodiscard]] int16_t SendIoctlInput(uint8_t subunit, std::span<uint8_t> block, uint8_t code, uint8_t length);
  [[nodiscard]] int16_t ReadQChannel(uint8_t subunit, std::span<uint8_t, kQChannelLength> block);
  [[nodiscard]] int16_t ReadDiscInfoBlock(uint8_t subunit, std::span<uint8_t, kDiscInfoLength> block);
  [[nodiscard]] int16_t ReadAudioStatusBlock(uint8_t subunit, std::span<uint8_t, kAudioStatusLength> block);

  [[nodiscard]] int16_t SendPlayAudio(uint8_t subunit, PackedMsf start, uint32_t count, uint8_t mode);
  [[nodiscard]] int16_t SendStopAudio(uint8_t subunit);
  [[nodiscard]] int16_t SendResumeAudio(uint8_t subunit);

  const MscdexState& State() const { return state_; }
  uint8_t Subunit() const { return state_.subunit; }

 private:
  // Sends the first `length` bytes of `request` (a buffer of the state) with
  // `transfer` as its control block and applies the result rule.
  [[nodiscard]] int16_t Send(std::span<uint8_t> request, std::span<uint8_t> transfer);

  Multiplex& multiplex_;
  MscdexState state_;
};

}  // namespace kesp
