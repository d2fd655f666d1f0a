// The device request: what the player's CD layer and the drive say to each
// other through INT 2Fh, AH = 15h. Everything both sides must agree on lives
// here, once: the function numbers of the extension, the layout of the
// request header and of its two bodies, the command and control codes, the
// lengths of the control blocks, the driver's error codes and the status
// word's bits; with a builder for the blocks the CD layer sends and a reader
// for the blocks the drive, the replay's log and the tests look into.
//
// The CD layer (cd/), the drive (drive/), kesp-replay and the tests use these
// names and nothing else, so that a change of the protocol is one edit here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kesp {

// A Red Book address: minute × 65536 + second × 256 + frame. In memory
// (little-endian) byte 0 is the frame, byte 1 the second, byte 2 the minute.
using PackedMsf = uint32_t;

// INT 2Fh functions (AX) of the CD-ROM extension.
constexpr uint16_t kGetDriveCount = 0x1500;  // BX = count, CX = first drive letter
constexpr uint16_t kGetDeviceList = 0x1501;  // fills the device list, carry on failure
constexpr uint16_t kSendRequest = 0x1510;    // CX = drive letter, the request block

// AX codes the extension answers with carry set.
constexpr uint16_t kInvalidFunction = 0x0001;
constexpr uint16_t kInvalidDrive = 0x000F;

// 26 possible drive letters, 5 bytes each (subunit, then a far pointer to the
// driver's device header).
constexpr std::size_t kDeviceListLength = 26 * 5;

// Where the fields of a request block lie. The header is the same for every
// command; a body follows it.
constexpr std::size_t kAtLength = 0;   // byte: length of the whole request
constexpr std::size_t kAtSubunit = 1;  // byte
constexpr std::size_t kAtCommand = 2;  // byte
constexpr std::size_t kAtStatus = 3;   // word, written by the driver
constexpr std::size_t kHeaderLength = 13;
// IOCTL INPUT's body.
constexpr std::size_t kAtMediaDescriptor = 13;  // byte
constexpr std::size_t kAtTransferAddress = 14;  // far pointer: offset word, segment word
constexpr std::size_t kAtTransferLength = 18;   // word
constexpr std::size_t kAtStartSector = 20;      // word
constexpr std::size_t kAtVolumeId = 22;         // far pointer
// PLAY AUDIO's body.
constexpr std::size_t kAtPlayMode = 13;   // byte: addressing mode
constexpr std::size_t kAtPlayStart = 14;  // dword: PackedMsf (Red Book) or sector (High Sierra)
constexpr std::size_t kAtPlayCount = 18;  // dword: frames

// Lengths of the request blocks, in bytes.
constexpr uint8_t kIoctlInputRequestLength = 26;
constexpr uint8_t kPlayAudioRequestLength = 22;
constexpr uint8_t kShortRequestLength = kHeaderLength;  // STOP AUDIO and RESUME AUDIO: header only

// Command codes of the device-driver interface.
constexpr uint8_t kCommandIoctlInput = 3;
constexpr uint8_t kCommandPlayAudio = 0x84;
constexpr uint8_t kCommandStopAudio = 0x85;
constexpr uint8_t kCommandResumeAudio = 0x88;

// IOCTL INPUT control codes (byte 0 of the control block) and the lengths of
// their control blocks.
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

// The length of the control block of `code`, 0 for a code no drive knows.
constexpr uint8_t ControlBlockLength(uint8_t code) {
  switch (code) {
    case kControlMediaChanged: return kMediaChangedLength;
    case kControlDiscInfo: return kDiscInfoLength;
    case kControlTrackInfo: return kTrackInfoLength;
    case kControlQChannel: return kQChannelLength;
    case kControlAudioStatus: return kAudioStatusLength;
    default: return 0;
  }
}

// Addressing modes of PLAY AUDIO. The player plays in Red Book only.
constexpr uint8_t kHighSierraAddressing = 0;
constexpr uint8_t kRedBookAddressing = 1;

// Driver error codes of the DOS device-driver interface. They come back in
// the low byte of the status word with kStatusError set.
constexpr int16_t kUnknownUnit = 1;     // a subunit other than 0, or a drive letter that is not ours
constexpr int16_t kDriveNotReady = 2;   // no disc, tray open
constexpr int16_t kUnknownCommand = 3;  // a command or control code the drive does not know
constexpr int16_t kBadLength = 5;       // request or transfer length that does not fit
constexpr int16_t kSectorNotFound = 8;  // a track or play range the disc does not hold
constexpr int16_t kGeneralFailure = 12; // RESUME AUDIO while not paused, an unknown mode, ...

// Bits of the status word.
constexpr uint16_t kStatusError = 0x8000;
constexpr uint16_t kStatusBusy = 0x0200;  // audio is playing
constexpr uint16_t kStatusDone = 0x0100;

// The status word of a request the driver refuses with `error`.
constexpr uint16_t ErrorStatus(int16_t error) {
  return static_cast<uint16_t>(kStatusError | (static_cast<uint16_t>(error) & 0xFF));
}

// The result of a request from the status word the driver wrote back: the
// driver's error code (low byte) when the error bit is set, else 0. Busy and
// done are not looked at; a driver error whose code is 0 reads as success.
constexpr int16_t RequestResult(uint16_t status) {
  return (status & kStatusError) ? static_cast<int16_t>(status & 0xFF) : 0;
}

// The control block of an IOCTL INPUT request does not live in real-mode
// memory on this host: it travels beside the request in the same call. The
// request's transfer address still holds a far pointer (offset word, then
// segment word), the nominal address CD00h:0000h, so that a peer reading the
// block sees a filled-in field; nothing dereferences it.
constexpr uint16_t kTransferSegment = 0xCD00;
constexpr uint16_t kTransferOffset = 0x0000;
constexpr uint32_t kTransferAddress = (uint32_t{kTransferSegment} << 16) | kTransferOffset;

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

// Reads the fields of a request block that came from outside. Every field
// is read only when the block holds it; one it does not hold reads as 0, so
// a short or hostile block never reads past its end. Which fields mean
// anything depends on the command: the drive checks the length byte first.
class RequestReader {
 public:
  explicit RequestReader(std::span<const uint8_t> block) : block_(block) {}

  std::size_t Size() const { return block_.size(); }
  // True when the block holds `n` bytes.
  bool Holds(std::size_t n) const { return block_.size() >= n; }

  uint8_t Length() const { return Byte(kAtLength); }
  uint8_t Subunit() const { return Byte(kAtSubunit); }
  uint8_t Command() const { return Byte(kAtCommand); }
  uint16_t Status() const { return Word(kAtStatus); }
  uint16_t TransferLength() const { return Word(kAtTransferLength); }
  uint8_t PlayMode() const { return Byte(kAtPlayMode); }
  uint32_t PlayStart() const { return Dword(kAtPlayStart); }
  uint32_t PlayCount() const { return Dword(kAtPlayCount); }

 private:
  uint8_t Byte(std::size_t at) const { return Holds(at + 1) ? block_[at] : 0; }
  uint16_t Word(std::size_t at) const;
  uint32_t Dword(std::size_t at) const;

  std::span<const uint8_t> block_;
};

// Writes the status word into `block`; a block too short for it is left alone.
void StoreStatus(std::span<uint8_t> block, uint16_t status);

}  // namespace kesp
