// The drive's answers to the IOCTL INPUT control blocks (media changed, disc
// info, track info, Q-channel, audio status), filled in one place from a
// state of the drive. The drive engine fills them from its own state and the
// drive-state page's reader from the state it copied out of the page, so the
// layout of an answer is written once and both answer alike to the byte.
#pragma once

#include <cstdint>
#include <span>

namespace kesp::wire {

// One track of the disc, as the drive's table of contents holds it (and as
// the drive-state page carries it).
struct PageTrack {
  uint32_t start = 0;   // absolute frame of index 1
  uint32_t pregap = 0;  // absolute frame where the track's pregap (index 0) begins
  uint8_t number = 0;
  uint8_t control = 0;  // the track's control nibble (pre-emphasis, copy, four channels)
  uint8_t audio = 1;    // 0 for a data track
  uint8_t reserved = 0;
};

enum class PagePlay : uint8_t { kStopped = 0, kPlaying = 1, kPaused = 2 };

// The drive at the moment a control block is asked for: all an answer is
// made of. `tracks` is borrowed and must outlive the fill.
struct ControlBlockState {
  bool discIn = false;  // false: the tray is open, every block is "not ready"
  PagePlay play = PagePlay::kStopped;
  bool haveRange = false;     // a play range is set (playing, paused, or stopped in its range)
  bool mediaChanged = false;  // a disc change not yet reported
  uint8_t first = 0, last = 0;
  uint32_t leadOut = 0;
  uint32_t head = 0;       // the frame under the head at this moment
  uint32_t playStart = 0;  // start of the last play range
  uint32_t playEnd = 0;    // its end (exclusive)
  std::span<const PageTrack> tracks;
};

// Where a frame lies on the disc: the track under it (the last whose pregap
// begins at or before it), its index (0 in the pregap) and the time within
// the track, which in the pregap counts down to the track's start. All 0 on
// a disc without tracks.
struct TrackPosition {
  uint8_t track = 0, index = 0;
  uint8_t control = 0;  // the Q-channel's control nibble of that track
  uint32_t relative = 0;
};
TrackPosition LocateFrame(std::span<const PageTrack> tracks, uint32_t frame);

// Fills the control block `transfer` from `state`. Its code is in byte 0 and
// (for track info) the track's number in byte 1; the caller has checked that
// the transfer holds ControlBlockLength(code) bytes. Returns the error bits of
// the request's status word: 0 when the block is answered, ErrorStatus of
// "not ready" with the tray open, of "sector not found" for a track the disc
// does not have, of "unknown command" for a code the drive does not answer.
// The media-changed block says "changed" while `state.mediaChanged` is set;
// reporting it once is the caller's part.
uint16_t FillControlBlock(const ControlBlockState& state, std::span<uint8_t> transfer);

}  // namespace kesp::wire
