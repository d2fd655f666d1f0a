// The real program's clock: the host's monotonic clock counted in PC ticks,
// and the local time of day.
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
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kesp
