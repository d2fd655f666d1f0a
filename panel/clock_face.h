// The clock at the top right of the panel, updated by the one-second timer
// event, with its alarm; and the switch of the lower display to the grid of
// the spectrum bars.
#pragma once

#include <cstdint>
#include <string>

#include "mouse/mouse.h"
#include "panel/surface.h"
#include "platform/clock.h"
#include "platform/tones.h"

namespace kesp {

// Which view the lower display shows. Each of DrawContactBanner and
// ShowBarGrid sets its own flag and clears the other.
struct LowerDisplayState {
  int16_t BannerShown = 0;
  int16_t BarGridShown = 0;
};

// The handler of the one-second timer event: draws the time of day on a
// 12-hour clock (0 in the hour after midnight, 12 in the hour after noon) and,
// when the hour and minute match `alarmTime`, sets `alarmDue` and queues the
// alarm's tones. It may run between two steps of any drawing, so it puts the
// pen with its fractions, the current colour, the viewport and the
// drawing-string state back as it found them.
void ClockTick(Surface& surface, Mouse& mouse, const Clock& clock, Tones& tones,
               const std::string& alarmTime, int16_t& alarmDue);

// Shows the empty spectrum grid in the lower display, unless it shows already.
void ShowBarGrid(Surface& surface, Mouse& mouse, LowerDisplayState& lower);

}  // namespace kesp
