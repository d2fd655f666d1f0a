// The drawn states of the panel's controls: the transport buttons raised and
// pressed, the 21 track keys with their labels, and the position slider's
// knob; and RefreshTrackDisplay, which brings the keypad, the mode window's
// readouts and the knob up to date and runs one spectrum step.
//
// The button, key and knob drawings below draw without hiding the pointer:
// their callers bracket them (PointerHidden). DrawKeypadKeys and
// RefreshTrackDisplay bracket their own drawings.
#pragma once

#include <cstdint>

#include "controls/panel_context.h"
#include "panel/panel_parts.h"
#include "panel/places.h"
#include "panel/surface.h"

namespace kesp {

// Left edges of the buttons whose state is redrawn, Stop to Repeat. Each
// bevel is 45 × 22 pixels with its bottom-left corner at (x, 241).
constexpr int kStopButtonX = 202;
constexpr int kPlayButtonX = 252;
constexpr int kPauseButtonX = 302;
constexpr int kRandomButtonX = 352;
constexpr int kProgramButtonX = 402;
constexpr int kRepeatButtonX = 452;

// The knob's offsets run from 0 (apex at x = 506) to 87 (apex at x = 593).
constexpr int kKnobStartApexX = 506;
constexpr int kKnobLastOffset = 87;

// The bevel of the button at left edge x, light on the left and top.
void DrawButtonRaised(Surface& surface, int x);
// The same bevel dark on the left and top.
void DrawButtonPressed(Surface& surface, int x);
// Stop, Play, Pause, Random, Program and Repeat raised, in this order; Power
// and Eject are never redrawn.
void RaiseAllButtons(Surface& surface);

// The bevel of track key 1-21, raised or pressed; other numbers draw nothing.
void DrawKeyRaised(Surface& surface, int key);
void DrawKeyPressed(Surface& surface, int key);

// The slider groove's inside (kSliderInside) cleared to colour 7.
void ClearKnobGroove(Surface& surface);
// Clears the groove and draws the knob with its apex at x = 506 + k; the
// second of its two strings continues from the pen the first one left.
void DrawKnobAtOffset(Surface& surface, int k);
// Clears the groove and draws the knob with its apex at screen x. (The knob
// at the start of the track, DrawKnobAtStart, is part of the panel's first
// drawing: panel/panel_parts.h.)
void DrawKnobCentredOn(Surface& surface, int x);

// The knob offset for `elapsedSec` of a track of `lengthSec` seconds:
// 87 × elapsed ÷ length rounded to the nearest whole number, halves to even.
// A length of 0 or less (no length known, as after a failed position read)
// gives 0, the start of the groove, and an elapsed time past the length
// gives 87, so the knob never leaves the groove.
int KnobOffset(int elapsedSec, int lengthSec);

// Draws raised the keys of the disc's tracks (1 to LastTrack, at most 21),
// then with showLabels = 1 the labels, with the pointer hidden.
void DrawKeypadKeys(PanelContext& panel, int16_t showLabels);
// Every label grey, then the labels of the disc's tracks red. Does not hide
// the pointer. Leaves the current colour 4.
void DrawKeypadLabels(PanelContext& panel);

// Brings the track display up to date, each part only when it changed:
// 1. the keypad (keys 1 to keyCount raised, activeKey pressed) when activeKey
//    differs from the key shown or force is 1;
// 2. the track number when CurrentTrack changed or force is 1;
// 3. the minutes when TrackMin changed;
// 4. the seconds when TrackSec changed, and with them the knob, unless the
//    disc position is at its last second;
// 5. one spectrum step (SpectrumStep with 0), on every call.
// activeKey and keyCount are CurrentTrack and LastTrack, or while a
// programme plays its position and its number of entries. The caller sets
// its force flag back to 0 afterwards.
void RefreshTrackDisplay(PanelContext& panel, int16_t activeKey, int16_t keyCount, int16_t force);

}  // namespace kesp
