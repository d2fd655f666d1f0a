// Parts of the panel's first drawing that are drawn again later, each in one
// function for all who draw it: the frames of the tray, the 21 empty key
// frames, the readout at rest and the slider at its start. None of them hides
// the pointer unless it says so; the callers bracket them (PointerHidden).
#pragma once

#include "mouse/mouse.h"
#include "panel/places.h"
#include "panel/surface.h"

namespace kesp {

// The raised frame around the tray and the mode window, (41, 136)-(442, 199).
void DrawMainFrame(Surface& surface);
// The tray's sunken frame, the raised frame inside it and the two slot
// grooves below; redrawn once the tray animation has closed the tray.
void DrawTrayFrames(Surface& surface);

// The 21 flat outlines in colour 1 where the keys stand.
void DrawEmptyKeyFrames(Surface& surface);
// The keypad's place blanked to colour 0, its frame too, with the 21 empty
// key frames in it: no disc, or the programming screen's empty slots.
void BlankKeypad(Surface& surface);

// The colon between the minutes and the seconds of the readout.
void DrawReadoutColon(Surface& surface);
// The readout shows track 01 and the time 00 00 (the numerals hide the
// pointer themselves).
void ResetReadout(Surface& surface, Mouse& mouse);

// The knob at the start of the track, its right side dark grey instead of
// black; does not clear the groove.
void DrawKnobAtStart(Surface& surface);
// The slider's inside cleared and the knob at its start.
void ResetSlider(Surface& surface);

}  // namespace kesp
