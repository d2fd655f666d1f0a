// The drawings the player makes in the mode window and around it: the play
// and pause symbols, the repeat and play-order labels, the readout at rest and
// the slider at its start. None hides the pointer; the callers bracket them.
#pragma once

#include "mouse/mouse.h"
#include "panel/surface.h"

namespace kesp {

// The green triangle pointing right.
void DrawPlaySymbol(Surface& surface);
// The two bars in `colour`: 10 shows them, 1 erases them.
void DrawPauseSymbol(Surface& surface, int colour);
// The box (296, 160)-(312, 173) in colour 1: no play and no pause symbol.
void EraseSymbols(Surface& surface);
// The strip above the track number, (289, 145)-(348, 153), empty.
void ClearRepeatLabel(Surface& surface);
// The strip to its right, (387, 145)-(430, 153), where PROGRAM or RANDOM stand.
void ClearPlayOrderLabel(Surface& surface);
// REPEAT 1 and REPEAT ALL, green with red letters.
void DrawRepeatOneLabel(Surface& surface);
void DrawRepeatAllLabel(Surface& surface);
// RANDOM, green with red letters.
void DrawRandomLabel(Surface& surface);
// The readout shows track 01 and the time 00 00 (the numerals hide the
// pointer themselves).
void ResetReadout(Surface& surface, Mouse& mouse);
// The slider's inside cleared and the knob at its start.
void ResetSlider(Surface& surface);

}  // namespace kesp
