// The speaker: a square-wave generator fed with a queue of (divisor, length)
// entries, the way the PC speaker is driven through the 8253 timer. The tone
// rules (which divisor, how long, who waits) are the tone service's
// (platform/tones.h); a binding only sounds what it is given.
#pragma once

#include <cstdint>

namespace kesp {

// Input clock of the 8253 timer channel that drives the speaker, in hertz.
constexpr int32_t kSpeakerClockHz = 1193180;

struct ToneEntry {
  // 0 for silence; otherwise the timer divisor, sounding kSpeakerClockHz / divisor Hz.
  int32_t divisor = 0;
  // Length in units of 1/22 PC tick.
  int64_t units = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;

  // Appends one entry; it sounds as soon as the entries before it have.
  virtual void Queue(const ToneEntry& entry) = 0;

  // Ends the sound at once and forgets every entry still waiting.
  virtual void Stop() = 0;
};

}  // namespace kesp
