#include "platform/script/scripted_clock.h"

#include <cmath>

#include "platform/time_of_day.h"

namespace kesp {

TimeOfDay ScriptedClock::LocalTime() const {
  // It runs on in steps, one at each tick, and wraps at midnight like the PC's.
  return TimeOfDayFromHundredths(baseHundredths_ + HundredthsInTicks(NowTicks() - baseTicks_));
}

void ScriptedClock::SetTimeOfDay(const TimeOfDay& t) {
  baseTicks_ = NowTicks();
  baseHundredths_ = HundredthsSinceMidnight(TimeOfDayFromHundredths(HundredthsSinceMidnight(t)));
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
