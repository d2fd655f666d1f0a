#include "drive/disc_id.h"

#include <discid/discid.h>

#include <algorithm>
#include <memory>

namespace kesp::drive {

namespace {

// The frames a second session takes between an audio session's last track
// and a data track after it: lead-out 6750, lead-in 4500, pregap 150.
constexpr uint32_t kSessionGapFrames = 11400;

struct DiscIdFree {
  void operator()(DiscId* d) const { discid_free(d); }
};

}  // namespace

DiscIds IdentifyDisc(const Toc& toc) {
  DiscIds ids;
  // The last audio track and where the audio ends.
  size_t audioEnd = toc.tracks.size();
  while (audioEnd > 0 && !toc.tracks[audioEnd - 1].audio) --audioEnd;
  if (audioEnd == 0) return ids;
  uint32_t leadOut = toc.leadOut;
  if (audioEnd < toc.tracks.size()) {
    const uint32_t dataStart = toc.tracks[audioEnd].start;
    leadOut = dataStart > kSessionGapFrames ? dataStart - kSessionGapFrames : dataStart;
    if (leadOut <= toc.tracks[audioEnd - 1].start) leadOut = dataStart;
  }
  int offsets[100] = {};
  offsets[0] = static_cast<int>(leadOut);
  for (size_t i = 0; i < audioEnd; ++i)
    offsets[toc.tracks[i].number] = static_cast<int>(toc.tracks[i].start);
  std::unique_ptr<DiscId, DiscIdFree> d(discid_new());
  if (!d) return ids;
  if (!discid_put(d.get(), toc.tracks[0].number, toc.tracks[audioEnd - 1].number, offsets)) return ids;
  ids.musicBrainz = discid_get_id(d.get());
  ids.freedb = discid_get_freedb_id(d.get());
  return ids;
}

bool IsDiscIdText(const std::string& text) {
  if (text.size() != 28) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

}  // namespace kesp::drive
