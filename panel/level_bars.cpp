#include "panel/level_bars.h"

#include <cmath>

#include "platform/waits.h"

namespace kesp {

namespace {

// Levels run from 310 (the dash at y = 310 and all below it lit) to 379 (only
// the bottom dash lit): 70 values, one per random draw.
constexpr int kLevelSpan = 70;
constexpr int kLowestLevel = 310;

// Tracks with this many seconds or fewer left show no bars.
constexpr int kEndOfTrackSeconds = 4;

void Dash(Surface& surface, int x, int y, int colour) {
  DrawLine(surface, At(x, y), At(x + kBarDashLength - 1, y), colour);
}

void DrawFrame(const SpectrumServices& s, SpectrumState& state) {
  if (state.BarXFilled != 1) {
    for (int i = 0; i < kBarColumns; ++i) {
      state.BarX[i] = static_cast<int16_t>(kBarFirstX + kBarColumnStep * i);
    }
    state.BarXFilled = 1;
  }
  for (int i = 0; i < kBarColumns; ++i) {
    const double r = RandomFraction(s.random);
    const int level = static_cast<int>(std::floor(r * kLevelSpan)) + kLowestLevel;
    // The comparison is with the level drawn last, not with what is lit, so
    // the lit run always ends at the bottom row and its top moves by steps.
    if (level < state.BarLevel[i]) {
      for (int y = kBarTopY; y <= level; y += kBarRowStep) {
        Dash(s.surface, state.BarX[i], y, kBarUnlitColour);
      }
    } else {
      for (int y = kBarBottomY; y >= level; y -= kBarRowStep) {
        Dash(s.surface, state.BarX[i], y, kBarLitColour);
      }
    }
    state.BarLevel[i] = static_cast<int16_t>(level);
  }
}

void Wipe(const SpectrumServices& s) {
  bool waiting = true;
  for (int y = kBarTopY; y <= kBarBottomY; y += kBarRowStep) {
    for (int i = 0; i < kBarColumns; ++i) {
      Dash(s.surface, kBarFirstX + kBarColumnStep * i, y, kBarUnlitColour);
    }
    // After a quit request the rows still go dark, but at once: the loop
    // above ends the program through the quit path.
    if (waiting) waiting = WaitTimeOfDayStep(s.clock, s.pump, s.timer);
  }
}

}  // namespace

void SpectrumStep(const SpectrumServices& services, SpectrumState& state, int16_t wipeOnly) {
  int16_t status = 0;
  // A status that cannot be read leaves the word 0: the bars go on as while
  // playing, and the end of the track or a stop still wipes them.
  (void)services.cd.CdGetAudioStatus(status);
  const DiscTable& d = services.disc;
  const int remaining =
      d.TrackLengthSecOf(d.CurrentTrack) - (60 * int{d.TrackMin} + int{d.TrackSec});
  if (remaining > kEndOfTrackSeconds && wipeOnly != 1 && status == 0) {
    DrawFrame(services, state);
  } else {
    Wipe(services);
  }
}

}  // namespace kesp
