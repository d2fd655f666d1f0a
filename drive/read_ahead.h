// A disc in a physical drive as the play engine reads it. A reader thread of
// its own reads the drive a few seconds ahead of the play into a ring of
// frames, so that a drive that spins up, retries or stalls on a scratch
// never holds up the audio thread, which only copies what has come in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "drive/cd_drive.h"
#include "drive/disc.h"

namespace kesp::drive {

// Six seconds of audio (about 1 MB): more than a drive takes to spin up or
// to retry a bad sector at the speeds it is capped to.
constexpr uint32_t kDefaultReadAheadFrames = 6 * kFramesPerSecond;

class ReadAheadDisc final : public DiscSource {
 public:
  // Reads `medium` ahead by up to `aheadFrames` frames (at least one second).
  // `describe` is what `mscdex status` calls the disc ("drive /dev/sr0").
  ReadAheadDisc(std::unique_ptr<DriveMedium> medium, std::string describe,
                uint32_t aheadFrames = kDefaultReadAheadFrames);
  // Stops the reader; a read it is in finishes on its own thread, so the
  // disc goes at once even from a drive that hangs.
  ~ReadAheadDisc() override;

  ReadAheadDisc(const ReadAheadDisc&) = delete;
  ReadAheadDisc& operator=(const ReadAheadDisc&) = delete;

  const Toc& GetToc() const override { return toc_; }
  std::string Describe() const override { return describe_; }
  DiscText Text() const override { return text_; }
  // Waits for the frames (for callers that have no clock to keep).
  bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override;
  uint32_t ReadWithoutWaiting(uint32_t frame, uint32_t count, int16_t* out) override;
  std::vector<TrackDamage> Damage() const override;

  // Frames read ahead from `frame` on, waiting until there are at least
  // `atLeast` (or the end of the disc is read) or `timeoutMs` has passed.
  // For tests and benchmarks, which wait for the buffer to fill.
  uint32_t WaitBuffered(uint32_t frame, uint32_t atLeast, int timeoutMs) const;

  // The ring's memory in bytes.
  size_t BufferBytes() const;

  // Gives the drive back: reading stops, and the disc's hold on the drive is
  // closed as soon as no read is in flight. The returned wait (which may be
  // called after the disc is gone) does that and returns true once the drive
  // is given back, false after `timeoutMs`. The kernel opens a drive's tray
  // only for its one opener, so a disc must give the drive back first.
  std::function<bool(int timeoutMs)> Releaser() const;

 private:
  struct Shared;

  const Toc toc_;
  const DiscText text_;
  const std::string describe_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kesp::drive
