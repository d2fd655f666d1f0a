// The application's own view of the disc, in whole tracks, minutes and
// seconds: how many tracks there are, how long the disc and each track are,
// and where play is now. BuildTrackTable and ReadPosition fill it from the CD
// audio layer; the main loop, the displays and the commands read it directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "cd/audio.h"

namespace kesp {

struct DiscTable {
  // Entries are indexed by track number: track i uses entry i, for the tracks
  // 1..99 a disc can have. Entry 0 of TrackEndSec is where track 1 begins;
  // entry 0 of TrackLengthSec is never written. Entries above LastTrack keep
  // whatever an earlier disc left in them.
  static constexpr std::size_t kEntries = kMaxTrack + 1;

  int16_t LastTrack = 0;      // the disc's highest track number
  int16_t DiscLengthSec = 0;  // lead-out start, minute × 60 + second from 00:00:00
  std::array<int16_t, kEntries> TrackEndSec{};     // seconds from 00:00:00 where track i ends
  std::array<int16_t, kEntries> TrackLengthSec{};  // whole seconds, frames dropped
  int16_t CurrentTrack = 0;
  int16_t TrackMin = 0, TrackSec = 0;  // running time within the current track
  int16_t DiscMin = 0, DiscSec = 0;    // running time on the disc from 00:00:00

  // TrackLengthSec of `track`, and 0 for a number the table has no entry for:
  // a failed position read leaves CurrentTrack at 0 and a drive may report
  // any number, so the displays and the slider read lengths only through this.
  int16_t TrackLengthSecOf(int track) const {
    return track >= 0 && static_cast<std::size_t>(track) < kEntries
               ? TrackLengthSec[static_cast<std::size_t>(track)]
               : int16_t{0};
  }

  // Sets CurrentTrack and the four running times from the Q-channel; all five
  // become 0 when the read fails.
  void ReadPosition(CdAudio& cd);
  // Sets LastTrack, DiscLengthSec, TrackEndSec(0..LastTrack) and
  // TrackLengthSec(1..LastTrack). Failed reads leave their values 0.
  void BuildTrackTable(CdAudio& cd);
  // True when the table of contents CdInit last read (the layer's cache)
  // gives this very table: the disc in the drive is the one the table was
  // built for. Sends nothing.
  bool MatchesDrive(const CdAudio& cd) const;

 private:
  // The table from a disc-information record and the list of track starts
  // (tracks `first`..last, then the lead-out) that the layer hands out.
  void Fill(const DiscInfoRecord& info, std::span<const PackedMsf> starts, int first);
};

}  // namespace kesp
