// The time of day as the player shows and uses it.
#pragma once

#include <string>

#include "platform/clock.h"

namespace kesp {

// "HH:MM:SS": hundredths of 50 or more round up to the next second, carrying
// into the minutes and hours; the hour is not wrapped, so the last half second
// before midnight reads "24:00:00".
std::string TimeOfDayText(const TimeOfDay& t);

// Seconds since midnight with hundredths, as a single-precision value.
float SecondsSinceMidnight(const TimeOfDay& t);

}  // namespace kesp
