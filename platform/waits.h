// The short waits of the panel's animations (the tray's frames, the rows of a
// spectrum wipe): each lasts until the time of day has moved on by more than
// a fraction of a second, which on the PC clock is until its next tick.
#pragma once

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/timer.h"

namespace kesp {

// Waits until the seconds since midnight differ from their value at the call
// by more than `seconds` (in either direction, so midnight ends the wait too).
// Every tick of the wait is a delivery point for the timer event. Returns
// false at once when a quit has been requested (the window was closed): the
// caller finishes its drawing without waiting and the loop above it ends the
// program through the quit path.
bool WaitTimeOfDayStep(const Clock& clock, EventPump& pump, TimerEvent& timer,
                       float seconds = 0.02f);

}  // namespace kesp
