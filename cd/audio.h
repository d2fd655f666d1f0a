// The CD audio layer's face to the application: initialise and re-check the
// drive and disc, read the table of contents, play, stop, pause, continue, and
// read the audio status, the disc information and the play position. It keeps
// a cache of the disc's track starts and of the drive's last answers and does
// its time arithmetic in Red Book addresses.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "cd/mscdex.h"
#include "platform/red_book.h"

namespace kesp {

constexpr uint32_t kToEnd = 0xFFFFFFFFu;  // a play length of "to the end of the disc", in frames

// The highest track number a disc can have; the cached track start table has
// one entry per track 1..99 and one more for the lead-out after the last.
constexpr int kMaxTrack = 99;
constexpr std::size_t kTrackStartEntries = kMaxTrack + 1;

// Byte 0 lowest track, byte 1 highest track (plain numbers), bytes 2-5 the
// lead-out start as a PackedMsf.
using DiscInfoRecord = std::array<uint8_t, 6>;
// Bytes 2..10 of the Q-channel block: 0 track (BCD), 1 index (BCD), 2-4 minute,
// second, frame within the track, 5 zero, 6-8 minute, second, frame on the disc.
using PositionRecord = std::array<uint8_t, 9>;

uint8_t BcdToBinary(uint8_t b);

// The layer's cache of the drive's last answers: all zero at program start.
struct CdCache {
  std::array<uint8_t, kDiscInfoLength> discInfo{};  // 1 first, 2 last, 3-6 lead-out
  // Entry n - 1 is the start of track n; entry `last` is the lead-out start.
  std::array<PackedMsf, kTrackStartEntries> trackStarts{};
  std::array<uint8_t, kQChannelLength> qChannel{};
  std::array<uint8_t, kAudioStatusLength> audioStatus{};
  // The status word of the request that read `audioStatus`: its busy bit says
  // whether the drive was playing then.
  uint16_t audioStatusAnswer = 0;
};

// What the drive was doing when CdInit last asked it, from the answers
// CdInit reads anyway (the audio status block, the busy bit of its request,
// the Q-channel): the drive is the one truth, and other programs act on it
// too. `current` is false when the layer has sent a play, stop or resume
// request since, which makes the rest out of date.
struct DriveActivity {
  bool current = false;
  bool playing = false;    // the busy bit: audio is playing
  bool paused = false;     // the audio status word: paused, with a resume point
  PackedMsf playStart = 0; // start of the range being played (while playing)
  uint8_t track = 0;       // the Q-channel's track, binary
  int16_t discSec = 0;     // the Q-channel's running time on the disc, whole seconds
};

class CdAudio {
 public:
  explicit CdAudio(Multiplex& multiplex) : transport_(multiplex) {}

  // 0 = drive and disc ready; kNoCdRomDrive when no drive can be found;
  // otherwise the error of the first request that failed (2 = no disc).
  [[nodiscard]] int16_t CdInit();
  // Writes the starts of tracks first..last and then the lead-out, in track
  // order, to `out` (which should have room for last - first + 2 values; no
  // more than out.size() values are ever written), and the lowest track, the
  // one the list begins with, to `first`. Neither is written on failure.
  [[nodiscard]] int16_t CdReadTrackStarts(std::span<PackedMsf> out, uint8_t& first);
  // Plays from the start of `track` (low byte) plus `offsetSec` seconds (read
  // as unsigned), for `lengthSec` seconds or, with -1, to the end of the disc.
  // A track with no entry in the table of contents (0, above the disc's last
  // track, above 99) is refused with kGeneralFailure before any request is sent.
  [[nodiscard]] int16_t CdPlay(int16_t track, int16_t offsetSec, int16_t lengthSec);
  [[nodiscard]] int16_t CdStop();
  [[nodiscard]] int16_t CdPause();
  [[nodiscard]] int16_t CdContinue();
  [[nodiscard]] int16_t CdGetAudioStatus(int16_t& out);
  [[nodiscard]] int16_t CdGetDiscInfo(DiscInfoRecord& out);
  [[nodiscard]] int16_t CdGetPosition(PositionRecord& out);

  [[nodiscard]] int16_t ReadToc();
  [[nodiscard]] int16_t PlayRange(uint8_t track, uint32_t offsetFrames, uint32_t lengthFrames);

  // What CdInit last saw the drive do (see DriveActivity).
  DriveActivity SeenActivity() const;
  // The start of the play this layer knows as the player's own: the last play
  // it sent, or one the player has taken over from the drive (AdoptDrivePlay).
  // A drive playing from any other start was told to by someone else.
  PackedMsf KnownPlayStart() const { return knownPlayStart_; }
  void AdoptDrivePlay() { knownPlayStart_ = SeenActivity().playStart; }
  // True once after a CdInit whose drive said the disc had changed; the
  // answer is kept until taken, since each query resets the drive's flag.
  bool TakeMediaChanged();

  const CdCache& Cache() const { return cache_; }
  const MscdexTransport& Transport() const { return transport_; }

 private:
  MscdexTransport transport_;
  CdCache cache_;
  bool mediaChanged_ = false;
  PackedMsf knownPlayStart_ = 0;
  // Play, stop and resume requests sent, and their count when CdInit last
  // read the audio status: equal while that reading is current.
  uint32_t playRequests_ = 0;
  uint32_t playRequestsSeen_ = 0;
  bool activityRead_ = false;  // CdInit's audio status read succeeded
};

}  // namespace kesp
