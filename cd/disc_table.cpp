#include "cd/disc_table.h"

#include <algorithm>

namespace kesp {

namespace {

// Minute × 60 + second of a Red Book address; the frames are dropped.
int16_t WholeSeconds(PackedMsf a) {
  return static_cast<int16_t>(((a >> 16) & 0xFF) * 60 + ((a >> 8) & 0xFF));
}

}  // namespace

void DiscTable::ReadPosition(CdAudio& cd) {
  PositionRecord pos{};  // stays zero when the read fails
  (void)cd.CdGetPosition(pos);
  CurrentTrack = BcdToBinary(pos[0]);
  TrackMin = pos[2];
  TrackSec = pos[3];
  DiscMin = pos[6];
  DiscSec = pos[7];
}

void DiscTable::BuildTrackTable(CdAudio& cd) {
  DiscInfoRecord info{};  // stays zero when the read fails
  (void)cd.CdGetDiscInfo(info);
  // The layer writes the starts of tracks first..last and then the lead-out:
  // at most 101 values (first 0, last 99). Zero where a read failed.
  std::array<PackedMsf, kTrackStartEntries + 1> starts{};
  uint8_t lowest = 1;
  (void)cd.CdReadTrackStarts(starts, lowest);
  Fill(info, starts, lowest);
}

bool DiscTable::MatchesDrive(const CdAudio& cd) const {
  const CdCache& c = cd.Cache();
  DiscInfoRecord info{};
  std::copy(c.discInfo.begin() + 1, c.discInfo.end(), info.begin());
  const int first = c.discInfo[1];
  const int last = c.discInfo[2];
  if (last > kMaxTrack || first > last + 1) return false;
  std::array<PackedMsf, kTrackStartEntries + 1> starts{};
  for (int n = first; n <= last + 1; ++n) {
    starts[static_cast<std::size_t>(n - first)] = n >= 1 ? c.trackStarts[static_cast<std::size_t>(n - 1)] : 0;
  }
  DiscTable drive;
  drive.Fill(info, starts, first);
  if (drive.LastTrack != LastTrack || drive.DiscLengthSec != DiscLengthSec) return false;
  for (int i = 0; i <= std::min<int>(LastTrack, kMaxTrack); ++i) {
    if (drive.TrackEndSec[static_cast<std::size_t>(i)] != TrackEndSec[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

void DiscTable::Fill(const DiscInfoRecord& info, std::span<const PackedMsf> starts, int lowest) {
  LastTrack = info[1];
  DiscLengthSec = WholeSeconds(static_cast<PackedMsf>(info[2]) | (static_cast<PackedMsf>(info[3]) << 8) |
                               (static_cast<PackedMsf>(info[4]) << 16) |
                               (static_cast<PackedMsf>(info[5]) << 24));

  // The list begins at the lowest track that its own read reports, not the
  // disc-information record's, which stays zero when that read failed (1
  // when the list's read fails too: then every entry is zero). Track i ends where track i + 1 begins, which is list
  // entry i + 1 - first; a track number below the lowest track names no track
  // on the disc and ends (with length 0) where the lowest track begins. For
  // the usual lowest track 1, entry i is the end of track i.
  const int first = lowest;
  const auto endOf = [&](int i) {
    return WholeSeconds(starts[static_cast<std::size_t>(std::max(i + 1 - first, 0))]);
  };
  const int last = std::min<int>(LastTrack, kMaxTrack);
  TrackEndSec[0] = endOf(0);
  for (int i = 1; i <= last; ++i) {
    TrackEndSec[i] = endOf(i);
    TrackLengthSec[i] = static_cast<int16_t>(TrackEndSec[i] - TrackEndSec[i - 1]);
  }
}

}  // namespace kesp
