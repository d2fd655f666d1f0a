// The spectrum bars of the lower display: 19 columns of dashes that light from
// the bottom to random heights while a track plays, and the wipe that clears
// them from the top down near a track's end, while paused, or when asked.
// The bars are decoration driven by the random generator, not by the sound.
#pragma once

#include <array>
#include <cstdint>

#include "cd/audio.h"
#include "cd/disc_table.h"
#include "panel/surface.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/random.h"
#include "platform/timer.h"

namespace kesp {

// The grid's geometry, in surface pixels: column i's dashes cover
// x = 180 + 15 i ... + 7 on the rows y = 295, 300, ... 380.
constexpr int kBarColumns = 19;
constexpr int kBarFirstX = 180;
constexpr int kBarColumnStep = 15;
constexpr int kBarDashLength = 8;
constexpr int kBarTopY = 295;
constexpr int kBarBottomY = 380;
constexpr int kBarRowStep = 5;
constexpr int kBarRows = (kBarBottomY - kBarTopY) / kBarRowStep + 1;  // 18
constexpr int kBarUnlitColour = 11;
constexpr int kBarLitColour = 3;

// The bars' own state, kept for the whole run.
struct SpectrumState {
  std::array<int16_t, kBarColumns> BarX{};      // left edge of each column, filled by the first frame
  std::array<int16_t, kBarColumns> BarLevel{};  // the random level each column drew last; kept across wipes
  int16_t BarXFilled = 0;                       // 1 once BarX has been filled
};

// What a step reads and where it draws. The references must outlive the
// record; the program builds one for the whole run.
struct SpectrumServices {
  Surface& surface;
  CdAudio& cd;
  const DiscTable& disc;  // CurrentTrack, TrackMin, TrackSec, TrackLengthSec
  RandomState& random;
  // The wipe waits a clock step after each row; each wait is a delivery
  // point for the timer event.
  const Clock& clock;
  EventPump& pump;
  TimerEvent& timer;
};

// One step of the bars: reads the audio status from the drive (on every call,
// also when only wiping), then draws one frame when more than 4 seconds of
// the current track remain, the audio is not paused and wipeOnly is not 1;
// otherwise wipes every dash, top row first, waiting a clock step after each
// row (up to about a second in all). When a quit is requested during the
// wipe, the remaining rows are wiped without waiting.
// Draws without hiding the pointer; the bar grid must be showing.
void SpectrumStep(const SpectrumServices& services, SpectrumState& state, int16_t wipeOnly);

}  // namespace kesp
