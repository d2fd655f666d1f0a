// What the panel's controls work with: one record of references to the
// services and the state that the buttons, the keypad, the slider and the
// command readers share, so that each of them takes this record and its own
// few arguments. The program builds one PanelContext when the panel opens and
// keeps it, with everything it refers to, until the panel closes.
#pragma once

#include <cstdint>

#include "cd/audio.h"
#include "cd/disc_table.h"
#include "mouse/mouse.h"
#include "panel/clock_face.h"
#include "panel/level_bars.h"
#include "panel/surface.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/timer.h"

namespace kesp {

// What RefreshTrackDisplay last drew: the key shown pressed and the track
// number, minutes and seconds shown in the mode window. All start at 0; the
// panel's first drawing shows 00:00, so the time readouts start out matching.
// Changed only by RefreshTrackDisplay.
struct TrackDisplayState {
  int16_t shownKey = 0;
  int16_t shownTrack = 0;
  int16_t shownMin = 0;
  int16_t shownSec = 0;
};

struct PanelContext {
  Surface& surface;
  Mouse& mouse;
  CdAudio& cd;
  // The disc table and play position that ReadPosition keeps up to date; the
  // controls only read it.
  DiscTable& disc;
  Keyboard& keyboard;
  // Asked whether a quit was requested; the spectrum wipe also waits on it.
  EventPump& pump;
  const Clock& clock;
  // The one-second timer event, delivered inside the spectrum wipe's waits.
  TimerEvent& timer;
  RandomState& random;
  // Which view the lower display shows (ShowBarGrid, the contact banner).
  LowerDisplayState& lower;
  TrackDisplayState& trackDisplay;
  SpectrumState& spectrum;

  // The spectrum step's view of the same services.
  SpectrumServices Spectrum() const { return {surface, cd, disc, random, clock, pump, timer}; }
};

// SpectrumStep (panel/level_bars.h) on the context's services and bars.
inline void SpectrumStep(const PanelContext& panel, int16_t wipeOnly) {
  SpectrumStep(panel.Spectrum(), panel.spectrum, wipeOnly);
}

}  // namespace kesp
