// The lowest layer of the CD audio layer: finds the CD-ROM drive through the
// CD-ROM extension (INT 2Fh, AH = 15h), builds device-driver requests and hands
// them to the driver, and turns the status word the driver writes back into a
// small integer result.
//
// Building a request is kept apart from sending it: the Build* functions are
// pure and return the request bytes; MscdexTransport copies them into its
// fixed buffers and sends them through the Multiplex, the only way out.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/multiplex.h"

namespace kesp {

// A Red Book address: minute × 65536 + second × 256 + frame. In memory
// (little-endian) byte 0 is the frame, byte 1 the second, byte 2 the minute.
using PackedMsf = uint32_t;

// Lengths of the request blocks, in bytes.
constexpr uint8_t kIoctlInputRequestLength = 26;
constexpr uint8_t kPlayAudioRequestLength = 22;
constexpr uint8_t kShortRequestLength = 13;  // STOP AUDIO and RESUME AUDIO: header only

// Command codes of the device-driver interface.
constexpr uint8_t kCommandIoctlInput = 3;
constexpr uint8_t kCommandPlayAudio = 0x84;
constexpr uint8_t kCommandStopAudio = 0x85;
constexpr uint8_t kCommandResumeAudio = 0x88;

// IOCTL INPUT control codes and the lengths of their control blocks.
constexpr uint8_t kControlMediaChanged = 9;
constexpr uint8_t kControlDiscInfo = 10;
constexpr uint8_t kControlTrackInfo = 11;
constexpr uint8_t kControlQChannel = 12;
constexpr uint8_t kControlAudioStatus = 15;
constexpr uint8_t kMediaChangedLength = 2;
constexpr uint8_t kDiscInfoLength = 7;
constexpr uint8_t kTrackInfoLength = 7;
constexpr uint8_t kQChannelLength = 11;
constexpr uint8_t kAudioStatusLength = 11;

// Red Book addressing, the only mode this layer plays in.
constexpr uint8_t kRedBookAddressing = 1;

// Results. Driver error codes are those of the DOS device-driver interface.
constexpr int16_t kDriveNotReady = 2;   // no disc, tray open
constexpr int16_t kGeneralFailure = 12; // also what this layer answers for a request it refuses to build
constexpr int16_t kNoCdRomDrive = 35;   // the extension is absent or knows no drive

// Status word bits written by the driver.
constexpr uint16_t kStatusError = 0x8000;
constexpr uint16_t kStatusBusy = 0x0200;  // the drive is playing audio

// The media byte of the media-changed control block: the drive says the disc
// was changed since it was last asked (1 is "not changed", 0 "don't know").
constexpr uint8_t kMediaHasChanged = 0xFF;

// The control block of an IOCTL INPUT request does not live in real-mode
// memory on this host: it travels beside the request in the same call. The
// request's transfer address still holds a far pointer (offset word, then
// segment word), the nominal address CD00h:0000h, so that a peer reading the
// block sees a filled-in field; nothing dereferences it.
constexpr uint16_t kTransferSegment = 0xCD00;
constexpr uint16_t kTransferOffset = 0x0000;
constexpr uint32_t kTransferAddress = (uint32_t{kTransferSegment} << 16) | kTransferOffset;

// 26 possible drive letters, 5 bytes each (subunit, then a far pointer to the
// driver's device header).
constexpr std::size_t kDeviceListLength = 26 * 5;

using IoctlInputRequest = std::array<uint8_t, kIoctlInputRequestLength>;
using PlayAudioRequest = std::array<uint8_t, kPlayAudioRequestLength>;
using ShortRequest = std::array<uint8_t, kShortRequestLength>;

// IOCTL INPUT with media descriptor 0, the given transfer address and length,
// starting sector 0 and volume ID 0; status word 0.
IoctlInputRequest BuildIoctlInput(uint8_t subunit, uint32_t transferAddress, uint16_t transferLength);
// PLAY AUDIO from `start` for `count` frames in addressing mode `mode`.
PlayAudioRequest BuildPlayAudio(uint8_t subunit, PackedMsf start, uint32_t count, uint8_t mode);
ShortRequest BuildStopAudio(uint8_t subunit);
ShortRequest BuildResumeAudio(uint8_t subunit);

// The result of a request from the status word the driver wrote back: the
// driver's error code (low byte) when the error bit is set, else 0. Busy and
// done are not looked at; a driver error whose code is 0 reads as success.
int16_t RequestResult(uint16_t status);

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
  int16_t FindDrives();

  // Writes `code` into byte 0 of `block`, sends IOCTL INPUT with `length`
  // bytes of `block` as its control block and leaves the answer in it. A
  // block shorter than `length` is refused with kGeneralFailure, unsent.
  int16_t SendIoctlInput(uint8_t subunit, std::span<uint8_t> block, uint8_t code, uint8_t length);
  int16_t ReadQChannel(uint8_t subunit, std::span<uint8_t, kQChannelLength> block);
  int16_t ReadDiscInfoBlock(uint8_t subunit, std::span<uint8_t, kDiscInfoLength> block);
  int16_t ReadAudioStatusBlock(uint8_t subunit, std::span<uint8_t, kAudioStatusLength> block);

  int16_t SendPlayAudio(uint8_t subunit, PackedMsf start, uint32_t count, uint8_t mode);
  int16_t SendStopAudio(uint8_t subunit);
  int16_t SendResumeAudio(uint8_t subunit);

  const MscdexState& State() const { return state_; }
  uint8_t Subunit() const { return state_.subunit; }

 private:
  // Sends the first `length` bytes of `request` (a buffer of the state) with
  // `transfer` as its control block and applies the result rule.
  int16_t Send(std::span<uint8_t> request, std::span<uint8_t> transfer);

  Multiplex& multiplex_;
  MscdexState state_;
};

}  // namespace kesp
