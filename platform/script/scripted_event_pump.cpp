/*
 * Rests by letting the scripted clock run to the next tick; a quit request, or in
 * WaitForTickOrInput a waiting key, skips the rest.
 */
#include "platform/script/scripted_event_pump.h"

namespace kesp {

void ScriptedEventPump::WaitForTickOrInput() {
  BeforeWait();
  if (quit_ || keyboard_.KeyWaiting()) return;
  const int64_t nextTick = (clock_.NowTicks() + 1) * kUnitsPerTick;
  clock_.WaitUntil(nextTick);
}

void ScriptedEventPump::WaitForTick() {
  BeforeWait();
  if (quit_) return;
  clock_.WaitUntil((clock_.NowTicks() + 1) * kUnitsPerTick);
}

}  // namespace kesp
