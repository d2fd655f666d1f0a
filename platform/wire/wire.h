// The messages that travel between the player and the drive service over a
// Unix stream socket, and the rules for where that socket lives.
//
// Every message is one frame: an 8-byte header and a payload.
//   bytes 0-1  'K' 'D'            marks a frame; anything else is garbage
//   byte  2    version            kVersion
//   byte  3    type               FrameType
//   bytes 4-7  payload length     little-endian, at most kMaxPayload
// Both sides refuse a header that announces more than kMaxPayload bytes, so a
// peer can never make the other buffer an unbounded amount of data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kesp::wire {

constexpr uint8_t kMagic0 = 'K';
constexpr uint8_t kMagic1 = 'D';
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxPayload = 4096;
// The largest memory or transfer block one call may carry. The biggest the CD
// layer sends is the 130-byte device list; 1024 leaves room and keeps a call
// inside one frame.
constexpr size_t kMaxBlock = 1024;

enum class FrameType : uint8_t {
  kCall = 1,           // player -> service: one INT 2Fh call
  kCallAnswer = 2,     // service -> player: the registers and blocks after the call
  kControl = 3,        // mscdex verb -> service: status, eject, load, unload
  kControlAnswer = 4,  // service -> verb: success and one line of text
  kProtocolError = 5,  // service -> peer: the last frame could not be understood
  kPageRequest = 6,    // player -> service: hand me the drive-state page (empty payload)
  kPageAnswer = 7,     // service -> player: the page's descriptor on its first byte (SCM_RIGHTS),
                       // or none; payload: one byte, 1 with a page, 0 without
};

struct Frame {
  FrameType type = FrameType::kProtocolError;
  std::vector<uint8_t> payload;
};

enum class DecodeResult {
  kOk,          // one frame decoded; `consumed` bytes were used
  kNeedMore,    // the buffer holds only part of a frame so far
  kGarbage,     // the bytes do not start with a frame header
  kBadVersion,  // a header of another protocol version
  kBadType,     // a header whose type is none of FrameType
  kTooLarge,    // a header announcing more than kMaxPayload bytes
};

std::vector<uint8_t> EncodeFrame(FrameType type, std::span<const uint8_t> payload);

// Decodes the first frame in `buffer`. On anything but kOk, `out` and
// `consumed` are left unchanged. A header is judged as soon as its 8 bytes are
// there, so an oversize or foreign frame is refused before its payload arrives.
[[nodiscard]] DecodeResult DecodeFrame(std::span<const uint8_t> buffer, Frame& out, size_t& consumed);

const char* DescribeDecodeResult(DecodeResult result);

// One INT 2Fh call, or its answer: the same layout both ways.
//   ax bx cx dx (little-endian words), carry (0/1), memory length (word),
//   transfer length (word), the memory bytes, the transfer bytes.
struct CallMessage {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  bool carry = false;
  std::vector<uint8_t> memory;    // the device list or the DeviceRequest block
  std::vector<uint8_t> transfer;  // the IOCTL control block (empty otherwise)
};

std::vector<uint8_t> EncodeCall(const CallMessage& call);
// False when the payload is not exactly one well-formed call (wrong length,
// carry not 0/1, a block above kMaxBlock).
[[nodiscard]] bool DecodeCall(std::span<const uint8_t> payload, CallMessage& out);

enum class Verb : uint8_t { kStatus = 1, kEject = 2, kLoad = 3, kUnload = 4, kId = 5, kLookup = 6, kTitle = 7, kVolume = 8 };

// A control verb: the verb byte and its argument text. For kLoad the argument
// is "demo", "tracks:10,20,30", "image:/absolute/path.cue",
// "folder:/absolute/path", "device:PATH" (PATH may be empty: the first drive
// found) or kSheetByDescriptor + NAME: then the frame brings two descriptors
// along (SCM_RIGHTS), the CUE sheet opened for reading and the folder it lies
// in (O_PATH), and NAME is only what messages call the sheet. So a path of
// any length can be loaded, and the service opens no sheet its client could
// not. kStatus takes "" or "long", kLookup "" or "refresh", kTitle "" (the
// album) or a track number, kVolume "" (to read it) or a percentage 0 to 100.
constexpr const char* kSheetByDescriptor = "sheet:";
struct ControlMessage {
  Verb verb = Verb::kStatus;
  std::string argument;
};

std::vector<uint8_t> EncodeControl(const ControlMessage& message);
[[nodiscard]] bool DecodeControl(std::span<const uint8_t> payload, ControlMessage& out);

// What the service sends (in a kProtocolError frame) to a newcomer it has no
// room for, once every connection it holds has a call in flight. The peer
// may try again at once: the table turns over in microseconds.
constexpr const char* kBusyText = "the drive service is busy: it has no room for another connection";

// The service's answer to a verb: whether it did it, and one line to show.
struct ControlAnswer {
  bool ok = false;
  std::string text;
};

// Cuts `text` to at most `limit` bytes (limit at least 16) by taking out a
// stretch of its middle, marked " ... ": the beginning and the end, where a
// message says what failed and why, both survive. Never splits a UTF-8
// sequence.
std::string FitText(const std::string& text, size_t limit);

// The text is cut with FitText to fit one frame, so a message that quotes a
// long path still reaches the peer with its reason.
std::vector<uint8_t> EncodeControlAnswer(const ControlAnswer& answer);
[[nodiscard]] bool DecodeControlAnswer(std::span<const uint8_t> payload, ControlAnswer& out);

// Where the service's socket lives: $KESP_MSCDEX_SOCKET when set and not
// empty; else $XDG_RUNTIME_DIR/kesp/mscdex.sock when XDG_RUNTIME_DIR is an
// absolute path; else /tmp/kesp-UID/mscdex.sock.
std::string SocketPath();

// Where the open panel of the service at SocketPath() listens for a raise
// request (the desktop's MPRIS Raise through the service): the same path with
// ".panel" added, in the same directory of this user's alone.
std::string PanelSocketPath();

// Makes sure the directory that holds `socketPath` is safe to use: it must be
// a real directory (not a symbolic link) owned by this user and writable by
// nobody else. With `create`, a missing directory is made with mode 0700
// (only the last path component; its parent must exist). Returns "" when the
// directory is fit, else a sentence saying what is wrong.
[[nodiscard]] std::string CheckSocketDirectory(const std::string& socketPath, bool create);

// How a user picks another place for the socket than SocketPath() gave, by
// the rule it came from: a clause for messages ("set KESP_MSCDEX_SOCKET ...").
std::string HowToChooseSocket();

}  // namespace kesp::wire
