// The clock service: a monotonic count of PC clock ticks and the local time of
// day. Every timing rule of the player is stated in PC ticks (18.2065 a second)
// and the tone lengths in units of 1/22 tick, so the clock counts in those
// units and the tick count is derived from it.
#pragma once

#include <cstdint>

namespace kesp {

// PC clock ticks per second: the 8253 timer's 1193180 Hz divided by 65536.
constexpr double kTicksPerSecond = 18.2065;
// The speaker services count in units of 1/22 tick (about 2.497 ms).
constexpr int64_t kUnitsPerTick = 22;
constexpr double kUnitsPerSecond = kTicksPerSecond * kUnitsPerTick;

// The time of day as DOS reports it: hours 0-23, minutes, seconds, hundredths.
struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Time since the clock was made, in units of 1/22 tick. Never goes back.
  virtual int64_t NowUnits() const = 0;

  // Whole PC ticks since the clock was made.
  int64_t NowTicks() const { return NowUnits() / kUnitsPerTick; }

  // The local time of day.
  virtual TimeOfDay LocalTime() const = 0;

  // Waits until NowUnits() reaches `units`. A scripted clock may return
  // earlier when its script has delivered input in the meantime, so callers
  // wait in a loop that rechecks what they are waiting for.
  virtual void WaitUntil(int64_t units) = 0;
};

}  // namespace kesp
