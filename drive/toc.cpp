// The promises every disc source keeps about its table of contents.
#include "drive/disc.h"

#include <cstdio>

namespace kesp::drive {

// Reports the first rule broken. The count is checked first because the later steps compute count
// - 1 and take the last track, which need at least one.
Result<void> CheckToc(const Toc& toc) {
  const size_t count = toc.tracks.size();
  if (count == 0) return Failure{"the disc has no tracks"};
  if (count > 99) return Failure{"the disc has " + std::to_string(count) + " tracks, more than 99"};
  if (toc.first < 1 || toc.first > 99) {
    return Failure{"the first track number " + std::to_string(toc.first) + " is not between 1 and 99"};
  }
  // Five tracks from 95 end at 99 and pass; six would end at 100 and are refused.
  if (toc.first + count - 1 > 99) {
    return Failure{"track numbers from " + std::to_string(toc.first) + " for " + std::to_string(count) +
                   " tracks run past 99"};
  }
  for (size_t i = 0; i < count; ++i) {
    const TocTrack& t = toc.tracks[i];
    const std::string name = "track " + std::to_string(t.number);
    // Numbers must rise by one without gaps: with `first` 3, the track at index 2 must be number
    // 5.
    if (t.number != toc.first + i) {
      return Failure{"track " + std::to_string(t.number) + " stands where track " +
                     std::to_string(toc.first + i) + " belongs"};
    }
    // A pregap equal to the start is allowed and means that the track has none.
    if (t.pregap > t.start) {
      return Failure{name + " has its pregap at " + FormatFrame(t.pregap) + ", after its start " +
                     FormatFrame(t.start)};
    }
    if (i > 0) {
      const TocTrack& prev = toc.tracks[i - 1];
      if (t.start < prev.start) {
        return Failure{name + " starts at " + FormatFrame(t.start) + ", before track " +
                       std::to_string(prev.number) + " (" + FormatFrame(prev.start) + ")"};
      }
      // A pregap reaching back into the previous track's start would give two
      // tracks the same frames as their first.
      if (t.pregap < prev.start) {
        return Failure{name + " has its pregap at " + FormatFrame(t.pregap) + ", before the start of track " +
                       std::to_string(prev.number) + " (" + FormatFrame(prev.start) + ")"};
      }
    }
  }
  if (toc.last != toc.first + count - 1) {
    return Failure{"the last track number " + std::to_string(toc.last) + " does not match " +
                   std::to_string(count) + " tracks from " + std::to_string(toc.first)};
  }
  const TocTrack& lastTrack = toc.tracks.back();
  if (toc.leadOut <= lastTrack.start) {
    return Failure{"the lead-out " + FormatFrame(toc.leadOut) + " is not after the start of track " +
                   std::to_string(lastTrack.number) + " (" + FormatFrame(lastTrack.start) + ")"};
  }
  // Starts never fall from track to track and the lead-out lies after the last one, so this single
  // test bounds them all. A lead-out exactly at the limit passes.
  if (toc.leadOut > kMaxAddressableFrame) {
    return Failure{"the lead-out " + FormatFrame(toc.leadOut) + " lies past " +
                   FormatFrame(kMaxAddressableFrame) + ", the last address a drive can report"};
  }
  return {};
}

// Fills gaps field by field, so a track may take its title from one text and its performer from
// the other. A text in `trusted` is never replaced unless it is empty.
DiscText MergeTexts(const DiscText& trusted, const DiscText& fallback) {
  DiscText out = trusted;
  if (out.title.empty()) out.title = fallback.title;
  if (out.performer.empty()) out.performer = fallback.performer;
  // Grown first so that the loop can index every fallback track. With two tracks in `trusted` and
  // three in `fallback`, the third comes wholly from `fallback`; surplus tracks in `trusted` stay
  // untouched.
  if (out.tracks.size() < fallback.tracks.size()) out.tracks.resize(fallback.tracks.size());
  for (size_t i = 0; i < fallback.tracks.size(); ++i) {
    if (out.tracks[i].title.empty()) out.tracks[i].title = fallback.tracks[i].title;
    if (out.tracks[i].performer.empty()) out.tracks[i].performer = fallback.tracks[i].performer;
  }
  return out;
}

}  // namespace kesp::drive
