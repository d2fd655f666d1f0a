// The drawings the player makes in the mode window: the play and pause
// symbols and the repeat and play-order labels, each in its named place
// (panel/places.h). None hides the pointer; the callers bracket them. The
// readout at rest and the slider at its start are parts of the panel's first
// drawing (panel/panel_parts.h).
#pragma once

#include "panel/surface.h"

namespace kesp {

// The green triangle pointing right.
void DrawPlaySymbol(Surface& surface);
// The two bars in `colour`: 10 shows them, 1 erases them.
void DrawPauseSymbol(Surface& surface, int colour);
// The symbol area in colour 1: no play and no pause symbol.
void EraseSymbols(Surface& surface);
// The repeat label area, empty.
void ClearRepeatLabel(Surface& surface);
// The play-order label area, where PROGRAM or RANDOM stand, empty.
void ClearPlayOrderLabel(Surface& surface);
// REPEAT 1 and REPEAT ALL, green with red letters.
void DrawRepeatOneLabel(Surface& surface);
void DrawRepeatAllLabel(Surface& surface);
// RANDOM, green with red letters.
void DrawRandomLabel(Surface& surface);

}  // namespace kesp
