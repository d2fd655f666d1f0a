#include "platform/script/scripted_clock.h"

#include <cmath>

namespace kesp {

namespace {
constexpr int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;
}

TimeOfDay ScriptedClock::LocalTime() const {
  // Hundredths elapsed, truncated: the time of day changes in steps as the
  // virtual clock moves, and wraps at midnight like the PC's.
  const int64_t elapsed = static_cast<int64_t>(
      std::floor(static_cast<double>(now_ - baseUnits_) * 100.0 / kUnitsPerSecond));
  const int64_t h = (baseHundredths_ + elapsed) % kHundredthsPerDay;
  TimeOfDay t;
  t.hours = static_cast<int>(h / 360000);
  t.minutes = static_cast<int>(h / 6000 % 60);
  t.seconds = static_cast<int>(h / 100 % 60);
  t.hundredths = static_cast<int>(h % 100);
  return t;
}

void ScriptedClock::SetTimeOfDay(const TimeOfDay& t) {
  baseUnits_ = now_;
  const int64_t h =
      ((static_cast<int64_t>(t.hours) * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
  baseHundredths_ = ((h % kHundredthsPerDay) + kHundredthsPerDay) % kHundredthsPerDay;
}

void ScriptedClock::AdvanceTo(int64_t units) {
  if (units <= now_) return;
  now_ = units;
  if (advanceListener_) advanceListener_(now_);
}

void ScriptedClock::AdvanceSeconds(double seconds) {
  if (seconds > 0) Advance(std::llround(seconds * kUnitsPerSecond));
}

void ScriptedClock::WaitUntil(int64_t units) {
  if (units <= now_) return;
  const int64_t before = now_;
  if (waitHandler_) waitHandler_(units);
  if (now_ == before) AdvanceTo(units);
}

}  // namespace kesp
