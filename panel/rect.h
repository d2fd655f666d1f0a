// An area of the surface as one value: its two corners, both inclusive, in
// surface pixels (x to the right, y down). Boxes, fills, viewports and image
// captures take one instead of four loose numbers, so that a place the panel
// names is written once.
#pragma once

namespace kesp {

struct Rect {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;

  constexpr int Width() const { return x2 - x1 + 1; }
  constexpr int Height() const { return y2 - y1 + 1; }
  constexpr bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  // The same area moved by (dx, dy).
  constexpr Rect Moved(int dx, int dy) const { return {x1 + dx, y1 + dy, x2 + dx, y2 + dy}; }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace kesp
