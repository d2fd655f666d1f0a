// A disc for the drive tests whose every sample says where it came from:
// the left channel of frame f is (f & 0x7FFF), the right one the sample
// pair's place in the frame (0..587). Pulled audio can then be checked
// against the frames the engine claims to have played. Data tracks read as
// loud noise here, so a test can see that the engine silences them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "drive/disc.h"

namespace kesp::drive::testing {

struct FixtureTrack {
  uint32_t seconds = 0;        // length from INDEX 01 to the next track
  uint32_t pregapFrames = 0;   // INDEX 00 before INDEX 01
  bool audio = true;
};

class FixtureDisc : public DiscSource {
 public:
  // The first track's INDEX 01 lies at 00:02:00 plus its pregap.
  explicit FixtureDisc(const std::vector<FixtureTrack>& tracks) {
    uint32_t at = kLeadInFrames;
    uint8_t n = 1;
    toc_.first = 1;
    for (const FixtureTrack& t : tracks) {
      TocTrack e;
      e.number = n++;
      e.pregap = at;
      e.start = at + t.pregapFrames;
      e.audio = t.audio;
      e.control = t.audio ? 0 : 4;
      toc_.tracks.push_back(e);
      at = e.start + t.seconds * kFramesPerSecond;
    }
    toc_.last = static_cast<uint8_t>(tracks.size());
    toc_.leadOut = at;
  }

  const Toc& GetToc() const override { return toc_; }

  bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    for (uint32_t f = 0; f < count; ++f)
      for (uint32_t i = 0; i < kSamplesPerFrame; ++i) {
        int16_t* pair = out + (static_cast<size_t>(f) * kSamplesPerFrame + i) * 2;
        if (IsData(frame + f)) {
          pair[0] = pair[1] = 0x5A5A;
        } else {
          pair[0] = static_cast<int16_t>((frame + f) & 0x7FFF);
          pair[1] = static_cast<int16_t>(i);
        }
      }
    ++reads;
    for (uint32_t f = 0; f < count; ++f) ++timesRead[frame + f];
    return true;
  }

  std::string Describe() const override { return "fixture disc"; }

  int reads = 0;
  std::map<uint32_t, int> timesRead;  // how often each frame was read

 private:
  bool IsData(uint32_t frame) const {
    for (size_t k = 0; k < toc_.tracks.size(); ++k) {
      const uint32_t end = k + 1 < toc_.tracks.size() ? toc_.tracks[k + 1].pregap : toc_.leadOut;
      if (frame >= toc_.tracks[k].pregap && frame < end) return !toc_.tracks[k].audio;
    }
    return false;
  }

  Toc toc_;
};

inline std::unique_ptr<FixtureDisc> MakeFixture(const std::vector<FixtureTrack>& tracks) {
  return std::make_unique<FixtureDisc>(tracks);
}

}  // namespace kesp::drive::testing
