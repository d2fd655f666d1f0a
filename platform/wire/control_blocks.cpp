#include "platform/wire/control_blocks.h"

#include "platform/device_request.h"
#include "platform/little_endian.h"
#include "platform/red_book.h"

namespace kesp::wire {

namespace {

// The control nibble a track reports: its own, with the data bit for a data
// track.
uint8_t ControlNibble(const PageTrack& t) { return static_cast<uint8_t>((t.control | (t.audio ? 0 : 4)) & 0x0F); }

}  // namespace

TrackPosition LocateFrame(std::span<const PageTrack> tracks, uint32_t frame) {
  TrackPosition p;
  if (tracks.empty()) return p;
  size_t i = 0;
  for (size_t k = 0; k < tracks.size() && tracks[k].pregap <= frame; ++k) i = k;
  const PageTrack& t = tracks[i];
  p.track = t.number;
  p.control = ControlNibble(t);
  if (frame >= t.start) {
    p.index = 1;
    p.relative = frame - t.start;
  } else {
    // In the pregap (index 0) the track time counts down to the track's
    // start, as real drives report it.
    p.index = 0;
    p.relative = t.start - frame;
  }
  return p;
}

uint16_t FillControlBlock(const ControlBlockState& s, std::span<uint8_t> transfer) {
  if (!s.discIn) return ErrorStatus(kDriveNotReady);
  switch (transfer[0]) {
    case kControlMediaChanged:
      transfer[1] = s.mediaChanged ? 0xFF : 1;  // 1: not changed since the last report
      return 0;
    case kControlDiscInfo:
      transfer[1] = s.first;
      transfer[2] = s.last;
      PutPackedMsf(transfer, 3, s.leadOut);
      return 0;
    case kControlTrackInfo: {
      const uint8_t n = transfer[1];
      for (const PageTrack& t : s.tracks) {
        if (t.number != n) continue;
        PutPackedMsf(transfer, 2, t.start);
        transfer[6] = static_cast<uint8_t>(ControlNibble(t) << 4);
        return 0;
      }
      return ErrorStatus(kSectorNotFound);
    }
    case kControlQChannel: {
      const TrackPosition p = LocateFrame(s.tracks, s.head);
      transfer[1] = static_cast<uint8_t>((p.control << 4) | 1);  // ADR 1: position data
      transfer[2] = Bcd(p.track);
      transfer[3] = Bcd(p.index);
      PutMsfBytes(transfer, 4, p.relative);
      transfer[7] = 0;
      PutMsfBytes(transfer, 8, s.head);
      return 0;
    }
    case kControlAudioStatus: {
      // A paused drive resumes from its head; a range stopped or playing
      // reports the range itself.
      uint32_t start = 0, end = 0;
      if (s.play == PagePlay::kPaused) {
        start = s.head;
        end = s.playEnd;
      } else if (s.haveRange) {
        start = s.playStart;
        end = s.playEnd;
      }
      StoreLe16(transfer, 1, s.play == PagePlay::kPaused ? 1 : 0);
      PutPackedMsf(transfer, 3, start);
      PutPackedMsf(transfer, 7, end);
      return 0;
    }
  }
  return ErrorStatus(kUnknownCommand);
}

}  // namespace kesp::wire
