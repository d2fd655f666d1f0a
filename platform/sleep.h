// The one-second sleep of the main loop.
#pragma once

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/keyboard.h"
#include "platform/timer.h"

namespace kesp {

// Waits until 18 ticks have passed, a key is waiting, the timer event falls
// due while it is on, or a quit is requested, whichever comes first. A key
// that ends the wait stays for the keyboard poll. The end of the wait is a
// delivery point: a timer event that ended it is delivered before it returns.
void SleepOneSecond(const Clock& clock, EventPump& pump, Keyboard& keyboard, TimerEvent& timer);

}  // namespace kesp
