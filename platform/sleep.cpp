/*
 * Conditions are tested before the pump blocks, so one that already holds skips the wait and goes
 * straight to delivery.
 */
#include "platform/sleep.h"

namespace kesp {

void SleepOneSecond(const Clock& clock, EventPump& pump, Keyboard& keyboard, TimerEvent& timer) {
  const int64_t end = clock.NowTicks() + 18;
  while (!keyboard.KeyWaiting() && !timer.Due() && clock.NowTicks() < end &&
         !pump.QuitRequested()) {
    pump.WaitForTickOrInput();
  }
  timer.Deliver();
}

}  // namespace kesp
