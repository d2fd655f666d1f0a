// The time of day as the player shows and uses it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace kesp {

// "HH:MM:SS": hundredths of 50 or more round up to the next second, carrying
// into the minutes and hours; the hour is not wrapped, so the last half second
// before midnight reads "24:00:00".
std::string TimeOfDayText(const TimeOfDay& t);

// Seconds since midnight with hundredths, as a single-precision value.
float SecondsSinceMidnight(const TimeOfDay& t);

// The time of day moves on only with the timer's ticks, as the PC's clock
// does, which counts ticks since midnight and reads them out in hundredths:
// it stands still for a tick (about 55 ms) and then steps by 5 or 6
// hundredths. So a wait for it to change lasts until the next tick. Both
// clock bindings keep to this rule.

// The hundredths of a second that `ticks` whole ticks (0 or more) last,
// rounded down: 18 ticks are 98 hundredths.
int64_t HundredthsInTicks(int64_t ticks);

// The hundredths since midnight of a time of day, and back; the way back
// wraps at midnight in either direction.
int64_t HundredthsSinceMidnight(const TimeOfDay& t);
TimeOfDay TimeOfDayFromHundredths(int64_t hundredths);

}  // namespace kesp
