// The tone test disc: tracks of given lengths, each a steady sine of its own
// pitch, so a test can tell from the sound alone which track is playing.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "drive/disc.h"

namespace kesp::drive {
namespace {

constexpr uint32_t kSampleRate = 44100;
constexpr double kToneAmplitude = 8000.0;  // about -12 dB below full scale

class ToneDisc final : public DiscSource {
 public:
  ToneDisc(Toc toc, bool silent) : toc_(std::move(toc)), silent_(silent) {}

  const Toc& GetToc() const override { return toc_; }

  bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    for (uint32_t f = 0; f < count; ++f) {
      RenderFrame(frame + f, out + size_t{f} * kSamplesPerFrame * 2);
    }
    return true;
  }

  std::string Describe() const override {
    return std::string(silent_ ? "silent" : "tone") + " test disc, " +
           std::to_string(toc_.tracks.size()) + (toc_.tracks.size() == 1 ? " track" : " tracks");
  }

 private:
  // Each frame is computed from its absolute number alone, so any read of it
  // gives the same samples.
  void RenderFrame(uint64_t frame, int16_t* out) const {
    const TocTrack* track = nullptr;
    if (!silent_ && frame >= toc_.tracks.front().start && frame < toc_.leadOut) {
      for (const TocTrack& t : toc_.tracks) {
        if (t.start <= frame) track = &t;
      }
    }
    if (track == nullptr) {
      std::fill(out, out + kSamplesPerFrame * 2, int16_t{0});
      return;
    }
    // The tones are whole hertz, so the phase after n samples is exactly
    // (n × f mod 44100) / 44100 of a turn, with no drift over a long track.
    const uint64_t hz = static_cast<uint64_t>(ToneDiscFrequency(track->number));
    const uint64_t first = (frame - track->start) * kSamplesPerFrame;
    for (uint32_t i = 0; i < kSamplesPerFrame; ++i) {
      const uint64_t turn = (first + i) * hz % kSampleRate;
      const double value =
          kToneAmplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(turn) / kSampleRate);
      const auto sample = static_cast<int16_t>(std::lround(value));
      out[2 * i] = sample;
      out[2 * i + 1] = sample;
    }
  }

  Toc toc_;
  bool silent_;
};

}  // namespace

double ToneDiscFrequency(unsigned number) { return 220.0 * number; }

Result<std::unique_ptr<DiscSource>> MakeToneDisc(const std::vector<double>& trackSeconds, bool silent) {
  if (trackSeconds.empty()) {
    return Failure{"a tone disc needs at least one track length"};
  }
  if (trackSeconds.size() > 99) {
    return Failure{"a tone disc holds at most 99 tracks, not " + std::to_string(trackSeconds.size())};
  }
  Toc toc;
  toc.first = 1;
  toc.last = static_cast<uint8_t>(trackSeconds.size());
  uint64_t cursor = kLeadInFrames;
  for (size_t i = 0; i < trackSeconds.size(); ++i) {
    const double seconds = trackSeconds[i];
    // Lengths round to whole frames; one that rounds to nothing is refused
    // rather than giving a track that cannot be played.
    const double frames = std::isfinite(seconds) ? std::round(seconds * kFramesPerSecond) : -1.0;
    if (!(frames >= 1.0) || frames > kMaxAddressableFrame) {
      return Failure{"track " + std::to_string(i + 1) + " of the tone disc has an unusable length (" +
                     std::to_string(seconds) + " s)"};
    }
    TocTrack track;
    track.number = static_cast<uint8_t>(i + 1);
    track.start = static_cast<uint32_t>(cursor);
    track.pregap = track.start;
    toc.tracks.push_back(track);
    cursor += static_cast<uint64_t>(frames);
    if (cursor > kMaxAddressableFrame) {
      return Failure{"the tone disc is longer than a disc can be addressed (" +
                     FormatFrame(kMaxAddressableFrame) + ")"};
    }
  }
  toc.leadOut = static_cast<uint32_t>(cursor);
  if (Result<void> checked = CheckToc(toc); !checked) {
    return Failure{checked.error()};
  }
  return std::make_unique<ToneDisc>(std::move(toc), silent);
}

}  // namespace kesp::drive
