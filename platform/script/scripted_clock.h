// The scripted binding's clock: virtual time that moves only when it is told,
// by the script (Advance) or by the wait handler the script runner installs.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace kesp {

class ScriptedClock : public Clock {
 public:
  // Called when the player waits until `untilUnits`: the runner lets its
  // script run up to that time (or to the next input it delivers) and moves
  // the clock. A handler that leaves the clock where it was has the clock
  // jump to `untilUnits`, so every wait makes progress.
  using WaitHandler = std::function<void(int64_t untilUnits)>;

  explicit ScriptedClock(const TimeOfDay& start = {}) { SetTimeOfDay(start); }

  int64_t NowUnits() const override { return now_; }
  TimeOfDay LocalTime() const override;
  void WaitUntil(int64_t units) override;

  // Moves virtual time on; it never goes back.
  void AdvanceTo(int64_t units);
  void Advance(int64_t units) { AdvanceTo(now_ + units); }
  void AdvanceTicks(int64_t ticks) { Advance(ticks * kUnitsPerTick); }
  // Whole units nearest to `seconds` of virtual time.
  void AdvanceSeconds(double seconds);

  // The time of day at the present moment; later readings run on from it,
  // a step at every tick of the virtual clock.
  void SetTimeOfDay(const TimeOfDay& t);

  void SetWaitHandler(WaitHandler handler) { waitHandler_ = std::move(handler); }

  // Called with the new time whenever virtual time moves on, however it was
  // moved: whatever else runs on this time (the in-process drive) follows it
  // from here, so there is one virtual time.
  using AdvanceListener = std::function<void(int64_t nowUnits)>;
  void SetAdvanceListener(AdvanceListener listener) { advanceListener_ = std::move(listener); }

 private:
  int64_t now_ = 0;
  int64_t baseTicks_ = 0;       // the tick count when baseHundredths_ was set
  int64_t baseHundredths_ = 0;  // time of day then, in hundredths since midnight
  WaitHandler waitHandler_;
  AdvanceListener advanceListener_;
};

}  // namespace kesp
