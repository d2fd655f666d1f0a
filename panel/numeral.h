// The seven-segment numerals of every readout on the panel: two digits of
// thin light-green strokes in a cell cleared to a background colour.
#pragma once

#include <cstdint>

#include "mouse/mouse.h"
#include "panel/surface.h"

namespace kesp {

// The colour of every numeral's strokes.
constexpr int kNumeralColour = 10;

// Where a two-digit numeral stands: its first digit's strokes start at
// (x, y); w is a digit's width and h the height of its upper half.
struct NumeralPlace {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  // The cell of both digits, cleared before they are drawn and clipping them.
  constexpr Rect Cell() const { return {x - 1, y, x + 2 * w + 10, y + 2 * h + 2}; }
};

// Draws `value` (0-99; a longer number shows its first two digits) at
// `place` on the background colour `bg`. With leadingZero = 1 a one-digit
// value gets a leading 0, otherwise it stands in the right place and the left
// stays empty. The pointer is hidden while it draws. Leaves the viewport reset
// and the current colour 10; the cell must lie on the surface, or nothing is
// drawn and the result says why.
DrawResult DrawNumeral(Surface& surface, Mouse& mouse, int bg, const NumeralPlace& place, int value,
                       int leadingZero);

}  // namespace kesp
