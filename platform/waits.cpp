/*
 * Each pass delivers the timer event before testing for quit and elapsed time, so even a cancelled
 * wait passes one delivery point.
 */
#include "platform/waits.h"

#include <cmath>

#include "platform/time_of_day.h"

namespace kesp {

bool WaitTimeOfDayStep(const Clock& clock, EventPump& pump, TimerEvent& timer, float seconds) {
  const float t0 = SecondsSinceMidnight(clock.LocalTime());
  for (;;) {
    timer.Deliver();
    if (pump.QuitRequested()) return false;
    if (std::fabs(SecondsSinceMidnight(clock.LocalTime()) - t0) > seconds) return true;
    pump.WaitForTick();
  }
}

}  // namespace kesp
