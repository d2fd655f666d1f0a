// The real program's clock: the host's monotonic clock counted in PC ticks,
// and the local time of day as it stood at the last of those ticks, so that
// it moves on only when the tick count does.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace kesp {

class SdlClock : public Clock {
 public:
  SdlClock() : start_(std::chrono::steady_clock::now()) {}

  int64_t NowUnits() const override;
  TimeOfDay LocalTime() const override;
  void WaitUntil(int64_t units) override;

  // How long from now until the clock reaches `units`; zero when it has.
  std::chrono::nanoseconds TimeUntil(int64_t units) const;

 private:
  int64_t UnitsAt(std::chrono::steady_clock::time_point moment) const;
  // The monotonic moment at which the clock reaches `units`.
  std::chrono::steady_clock::time_point MomentOf(int64_t units) const;

  std::chrono::steady_clock::time_point start_;
  // The wall clock minus the monotonic clock, taken at the first reading of
  // the time of day and again whenever the two part by more than a tenth of
  // a second (the wall clock was set, or the machine slept); in between the
  // wall clock's slow corrections are left out, so a tick's time of day is
  // one value however often it is read. A cache of LocalTime, hence mutable.
  mutable std::chrono::nanoseconds wallOffset_{0};
  mutable bool haveWallOffset_ = false;
};

}  // namespace kesp
