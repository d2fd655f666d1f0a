// The seven-segment numerals of every readout on the panel: two digits of
// thin light-green strokes in a cell cleared to a background colour.
#pragma once

#include <cstdint>

#include "mouse/mouse.h"
#include "panel/surface.h"

namespace kesp {

// The colour of every numeral's strokes.
constexpr int kNumeralColour = 10;

// Draws `value` (0-99; a longer number shows its first two digits) with the
// first digit's strokes starting at (x, y); w is the digit's width, h the
// height of its upper half. With leadingZero = 1 a one-digit value gets a
// leading 0, otherwise it stands in the right place and the left stays empty.
// The pointer is hidden while it draws. Leaves the viewport reset and the
// current colour 10; the cell's viewport must lie on the surface.
DrawResult DrawNumeral(Surface& surface, Mouse& mouse, int bg, int x, int y, int w, int h,
                       int value, int leadingZero);

}  // namespace kesp
