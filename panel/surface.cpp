/*
 * Implements a 16-colour drawing surface in memory, one byte per pixel, with the lines, fills,
 * arcs, bitmaps and text that work on it. Drawing calls check mode and arguments first, resolve
 * their points through the pen and the optional logical window, clip to the viewport, write pixels
 * and then update the pen and the change count. SetMode must have selected mode 12 before anything
 * can be drawn. Nothing reaches the screen until PresentSurface hands the pixels and palette to
 * the display.
 */
#include "panel/surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "panel/font8x16.h"

namespace kesp {

namespace {

// Points are held within this distance of the origin, so that pen arithmetic
// and the line rule's products stay far inside 64 bits whatever a caller
// passes (STEP chains included). Nothing within it is on the surface anyway.
constexpr int64_t kCoordinateLimit = int64_t{1} << 30;

// Radii beyond the 16-bit coordinate range of the original display would only
// cost time: none of their pixels can be near the surface.
constexpr double kMaxArcRadius = 32767.0;

// The limit matters beyond the palette: planar bitmaps store four bits per pixel, so a larger
// number would not survive a capture.
bool ValidColour(int colour) { return colour >= 0 && colour <= 15; }

int ClampCoordinate(int64_t v) {
  return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

// Rounds num / den (den > 0) to the nearest integer, halves to the even one.
int64_t DivideRoundHalfEven(int64_t num, int64_t den) {
  // Division truncates toward zero, so a negative remainder is moved up first. For -7 / 2 the
  // quotient -3 and remainder -1 become -4 and 1; that is a tie, -4 is even, and it stays. For 7 /
  // 2 the tie at the odd 3 goes up to 4.
  int64_t q = num / den;
  int64_t r = num % den;
  if (r < 0) {  // floor division
    q -= 1;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) q += 1;
  return q;
}

// Where an absolute point lands on the surface: through the logical window
// while one is set, else unchanged.
std::pair<int, int> MapAbsolute(const Surface& s, int x, int y) {
  if (!s.window.active) return {x, y};
  const LogicalWindow& w = s.window;
  int64_t dx = w.x2 - w.x1, dy = w.y2 - w.y1;
  int64_t nx = (int64_t{x} - w.x1) * (kSurfaceWidth - 1);
  int64_t ny = (int64_t{y} - w.y1) * (kSurfaceHeight - 1);
  // A window whose second edge is smaller than its first mirrors that axis. Negating both numbers
  // keeps the quotient and gives DivideRoundHalfEven the positive divisor it needs.
  // SetLogicalWindow refuses equal edges, so the divisor is not zero.
  if (dx < 0) {
    dx = -dx;
    nx = -nx;
  }
  if (dy < 0) {
    dy = -dy;
    ny = -ny;
  }
  return {ClampCoordinate(DivideRoundHalfEven(nx, dx)), ClampCoordinate(DivideRoundHalfEven(ny, dy))};
}

// Resolves a point against `from` (the pen as it is when the point is taken).
// `mapped` says whether the logical window applies to the operation.
std::pair<int, int> Resolve(const Surface& s, Point p, std::pair<int, int> from, bool mapped) {
  // A STEP offset counts in surface pixels and bypasses the logical window, whatever `mapped`
  // says. Only absolute points are scaled.
  if (p.step) {
    return {ClampCoordinate(int64_t{from.first} + p.x), ClampCoordinate(int64_t{from.second} + p.y)};
  }
  if (mapped) return MapAbsolute(s, p.x, p.y);
  return {ClampCoordinate(p.x), ClampCoordinate(p.y)};
}

std::pair<int, int> PenXY(const Surface& s) { return {s.state.pen.x, s.state.pen.y}; }

void MovePen(Surface& s, std::pair<int, int> p) {
  s.state.pen = Pen{p.first, p.second, 128, 128};
}

// Both viewport calls end here, so a pen position set earlier is lost when the viewport changes. A
// STEP point must not rely on a pen position from before such a call.
void ResetPenAndTurtle(Surface& s) {
  s.state.pen = Pen{};
  s.state.turtle = TurtleState{};
}

bool InViewport(const Viewport& v, int x, int y) {
  return x >= v.x1 && x <= v.x2 && y >= v.y1 && y <= v.y2;
}

// Sets every pixel of the rectangle that lies inside `clip`.
void FillRect(Surface& s, int xa, int ya, int xb, int yb, int colour, const Viewport& clip) {
  // Corners may come in either order. After clipping, an area wholly outside has its ends crossed
  // and is dropped before the byte count below could wrap. The clip must itself lie on the
  // surface, because the pixels are then written without further checks.
  if (xa > xb) std::swap(xa, xb);
  if (ya > yb) std::swap(ya, yb);
  xa = std::max(xa, clip.x1);
  xb = std::min(xb, clip.x2);
  ya = std::max(ya, clip.y1);
  yb = std::min(yb, clip.y2);
  if (xa > xb || ya > yb) return;
  for (int y = ya; y <= yb; ++y) {
    std::memset(&s.Pixel(xa, y), colour, static_cast<size_t>(xb - xa + 1));
  }
}

// Counts calls that may have altered the visible result, not actual differences: a line clipped
// away entirely still counts. Calls that move only the pen, the text cursor or the bare viewport
// leave the count alone.
void Changed(Surface& s) { ++s.changeCount; }

}  // namespace

std::string_view DrawResultText(DrawResult result) {
  switch (result) {
    case DrawResult::Ok: return "ok";
    case DrawResult::NotGraphicsMode: return "the surface is not in graphics mode";
    case DrawResult::BadMode: return "no such screen mode";
    case DrawResult::DisplayUnavailable: return "the display cannot show the graphics mode";
    case DrawResult::BadColour: return "colour number outside 0 to 15";
    case DrawResult::BadPaletteValue: return "palette component above 63";
    case DrawResult::BadViewport: return "viewport of zero width or height, or off the surface";
    case DrawResult::BadArc: return "arc with a bad radius, angle or aspect";
    case DrawResult::BitmapOutsideViewport: return "bitmap does not fit in the viewport";
    case DrawResult::StorageTooSmall: return "storage too small for the capture";
    case DrawResult::MalformedBitmap: return "bitmap data shorter than its size says";
    case DrawResult::OffSurface: return "rectangle not on the surface";
    case DrawResult::BadAction: return "bitmap action outside 0 to 4";
    case DrawResult::BadTextCursor: return "text cursor outside row 1 to 30, column 1 to 80";
    case DrawResult::BadLogicalWindow: return "logical window of zero width or height";
  }
  return "unknown result";
}

const Palette& DefaultPalette() {
  static const Palette table = {{
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  }};
  return table;
}

// --- Mode, palette, blanking ------------------------------------------------

DrawResult SetMode(Surface& s, int mode) {
  // Mode 0 drops only the graphics flag and the logical window. The pixels, palette and drawing
  // state stay as they were until mode 12 resets them all.
  if (mode == 0) {
    s.graphics = false;
    s.window = LogicalWindow{};
    Changed(s);
    return DrawResult::Ok;
  }
  if (mode != 12) return DrawResult::BadMode;
  s.pixels.fill(0);
  s.palette = DefaultPalette();
  s.state = DrawState{};
  s.window = LogicalWindow{};
  s.graphics = true;
  s.displayEnabled = true;
  Changed(s);
  return DrawResult::Ok;
}

DrawResult SetMode(Surface& s, Display& display, int mode) {
  // A bad mode is refused before the display is touched, and the display is opened before the
  // surface is reset. If opening fails, the surface therefore keeps its contents and mode.
  if (mode != 0 && mode != 12) return DrawResult::BadMode;
  if (mode == 12) {
    if (!display.Open()) return DrawResult::DisplayUnavailable;
  } else {
    display.Close();
  }
  return SetMode(s, mode);
}

DrawResult SetPalette(Surface& s, int colour, int32_t value) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (!ValidColour(colour)) return DrawResult::BadColour;
  // Each component has its own byte and may use only the low six bits. The value 0x3F0000 sets the
  // third component to 63 and the others to 0, while 0x400000 is refused.
  if (value < 0 || (value & ~0x3F3F3F) != 0) return DrawResult::BadPaletteValue;
  s.palette[colour] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
                       static_cast<uint8_t>((value >> 16) & 0xFF)};
  Changed(s);
  return DrawResult::Ok;
}

DrawResult SetDisplayEnabled(Surface& s, bool enabled) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (s.displayEnabled != enabled) {
    s.displayEnabled = enabled;
    Changed(s);
  }
  return DrawResult::Ok;
}

// Blanking lives apart from the pixels, so drawing goes on while the display is disabled, and the
// finished picture appears once it is enabled and presented again.
void PresentSurface(const Surface& s, Display& display, const PointerOverlay& pointer) {
  if (!s.graphics) return;
  display.SetEnabled(s.displayEnabled);
  display.Present(s.pixels.data(), s.palette, pointer);
}

// --- Lines, boxes, fills ----------------------------------------------------

void RasterLine(Surface& s, int xa, int ya, int xb, int yb, int colour, uint16_t style) {
  // The line runs from its left end; a vertical line runs from its first point.
  if (xa > xb) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  const Viewport& v = s.state.viewport;
  // The differences need 64 bits: two points held at opposite coordinate limits lie 2^31 apart,
  // one more than an int can hold.
  const int64_t dx = int64_t{xb} - xa;
  const int64_t dy = std::abs(int64_t{yb} - ya);
  const int ystep = yb >= ya ? 1 : -1;
  // Equal extents count as y-major, which puts exact diagonals and single points there. A single
  // point has a major length of 0, hence the guard against dividing by zero in the loop.
  const bool xMajor = dy < dx;
  const int64_t major = xMajor ? dx : dy;
  const int64_t minor = xMajor ? dy : dx;
  const uint8_t c = static_cast<uint8_t>(colour);

  // Only the steps whose major coordinate is inside the viewport can show;
  // the major coordinate moves by exactly one per step.
  int64_t jFirst, jLast;
  if (xMajor) {
    jFirst = v.x1 - int64_t{xa};
    jLast = v.x2 - int64_t{xa};
  } else if (ystep > 0) {
    jFirst = v.y1 - int64_t{ya};
    jLast = v.y2 - int64_t{ya};
  } else {
    // For a line running upward, y = ya - j, so the viewport's bottom edge gives the first step.
    // With ya = 100 and viewport rows 20 to 80, the visible steps are 20 to 80.
    jFirst = int64_t{ya} - v.y2;
    jLast = int64_t{ya} - v.y1;
  }
  jFirst = std::max<int64_t>(jFirst, 0);
  jLast = std::min<int64_t>(jLast, major);
  if (jFirst > jLast) return;

  // A solid horizontal run (the spectrum's lines). A single point takes the
  // general path: its steps were clipped in y only, not in x.
  if (xMajor && dy == 0 && style == kSolidStyle) {
    if (ya < v.y1 || ya > v.y2) return;
    std::memset(&s.Pixel(static_cast<int>(xa + jFirst), ya), c, static_cast<size_t>(jLast - jFirst + 1));
    return;
  }

  // Here j counts from the line's own start and not from the clip edge, so clipping shifts neither
  // the slope nor the dash pattern. With major 8 and minor 2, m is 0 at j = 0, becomes 1 at j = 1
  // and 2 at j = 5.
  for (int64_t j = jFirst; j <= jLast; ++j) {
    // Pixel j takes style bit 15 - (j mod 16): the word is rotated left once
    // before each pixel and the bit that leaves bit 15 decides.
    if (((style >> (15 - (j & 15))) & 1) == 0) continue;
    // Minor-axis steps come a quarter pixel earlier than the midpoint rule's.
    const int64_t m = major == 0 ? 0
                                 : static_cast<int64_t>((static_cast<__int128>(4) * minor * j + 3 * major) /
                                                        (4 * major));
    int64_t x, y;
    if (xMajor) {
      x = xa + j;
      y = ya + ystep * m;
    } else {
      x = xa + m;
      y = ya + ystep * j;
    }
    if (x < v.x1 || x > v.x2 || y < v.y1 || y > v.y2) continue;
    s.Pixel(static_cast<int>(x), static_cast<int>(y)) = c;
  }
}

DrawResult DrawLine(Surface& s, Point p1, Point p2, int colour, uint16_t style) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (!ValidColour(colour)) return DrawResult::BadColour;
  auto a = Resolve(s, p1, PenXY(s), true);
  // The second point resolves against the first, not against the pen, so a STEP end is an offset
  // from the line's start. DrawBox, FillBox and CaptureBitmap follow the same rule.
  auto b = Resolve(s, p2, a, true);
  s.state.colour = colour;
  RasterLine(s, a.first, a.second, b.first, b.second, colour, style);
  MovePen(s, b);
  Changed(s);
  return DrawResult::Ok;
}

DrawResult DrawBox(Surface& s, Point p1, Point p2, int colour) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (!ValidColour(colour)) return DrawResult::BadColour;
  auto a = Resolve(s, p1, PenXY(s), true);
  auto b = Resolve(s, p2, a, true);
  s.state.colour = colour;
  const Viewport& v = s.state.viewport;
  // The outline is four fills one pixel thick, each clipped separately, so a box partly outside
  // the viewport shows just the sides that lie inside. Corners are painted twice in the same
  // colour, and a box of zero extent shrinks to a line or a point.
  FillRect(s, a.first, a.second, b.first, a.second, colour, v);
  FillRect(s, a.first, b.second, b.first, b.second, colour, v);
  FillRect(s, a.first, a.second, a.first, b.second, colour, v);
  FillRect(s, b.first, a.second, b.first, b.second, colour, v);
  MovePen(s, b);
  Changed(s);
  return DrawResult::Ok;
}

DrawResult FillBox(Surface& s, Point p1, Point p2, int colour) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (!ValidColour(colour)) return DrawResult::BadColour;
  auto a = Resolve(s, p1, PenXY(s), true);
  auto b = Resolve(s, p2, a, true);
  s.state.colour = colour;
  FillRect(s, a.first, a.second, b.first, b.second, colour, s.state.viewport);
  MovePen(s, b);
  Changed(s);
  return DrawResult::Ok;
}

DrawResult FloodFill(Surface& s, Point seed, int paint, int border) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (!ValidColour(paint) || !ValidColour(border)) return DrawResult::BadColour;
  // The seed ignores the logical window, unlike the corners of boxes.
  auto p = Resolve(s, seed, PenXY(s), false);
  s.state.colour = paint;
  MovePen(s, p);
  const Viewport v = s.state.viewport;
  // A seed on the border or outside the viewport paints nothing and is no error, but the pen and
  // current colour have already changed. The viewport test must come first, because it guards the
  // pixel read.
  if (!InViewport(v, p.first, p.second) || s.Pixel(p.first, p.second) == border) return DrawResult::Ok;

  // Scanline fill over the viewport. Pixels are marked as visited apart from
  // their colour, so that pixels already of the paint colour inside the
  // region are passed through like any other and the fill always ends.
  const int w = v.x2 - v.x1 + 1, h = v.y2 - v.y1 + 1;
  std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
  auto open = [&](int x, int y) {
    return s.Pixel(x, y) != border && !seen[static_cast<size_t>(y - v.y1) * w + (x - v.x1)];
  };
  std::vector<std::pair<int, int>> stack;
  stack.push_back(p);
  const uint8_t c = static_cast<uint8_t>(paint);
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // A pixel can be stacked more than once, from the rows above and below, before its run is
    // painted. Entries already covered are dropped here.
    if (!open(x, y)) continue;
    int left = x, right = x;
    while (left > v.x1 && open(left - 1, y)) --left;
    while (right < v.x2 && open(right + 1, y)) ++right;
    uint8_t* row = &s.Pixel(0, y);
    const size_t markRow = static_cast<size_t>(y - v.y1) * w;
    for (int i = left; i <= right; ++i) {
      row[i] = c;
      seen[markRow + (i - v.x1)] = 1;
    }
    // Only columns within the painted run are looked at, so the fill does not slip through
    // diagonal gaps. One entry per open stretch is enough, since popping it widens it to the full
    // run. Under a run from 3 to 9 with a border pixel at 6, the entries are 3 and 7.
    for (int ny : {y - 1, y + 1}) {
      if (ny < v.y1 || ny > v.y2) continue;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        if (open(i, ny)) {
          if (!inRun) stack.emplace_back(i, ny);
          inRun = true;
        } else {
          inRun = false;
        }
      }
    }
  }
  Changed(s);
  return DrawResult::Ok;
}

// --- Viewport ---------------------------------------------------------------

DrawResult SetViewport(Surface& s, int x1, int y1, int x2, int y2, std::optional<int> fill,
                       std::optional<int> border) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A viewport must be at least two pixels wide and high. The checks here and on the colours below
  // come before any change, so a refused call leaves the old viewport, pen and pixels untouched.
  if (x1 < 0 || y1 < 0 || x2 >= kSurfaceWidth || y2 >= kSurfaceHeight || x1 == x2 || y1 == y2) {
    return DrawResult::BadViewport;
  }
  if ((fill && !ValidColour(*fill)) || (border && !ValidColour(*border))) return DrawResult::BadColour;
  s.state.viewport = Viewport{x1, y1, x2, y2};
  const Viewport whole{};
  if (fill) {
    FillRect(s, x1, y1, x2, y2, *fill, whole);
    s.state.colour = *fill;
  }
  if (border) {
    // The frame lies just outside the new viewport and is not clipped by it.
    FillRect(s, x1 - 1, y1 - 1, x2 + 1, y1 - 1, *border, whole);
    // Clipping to `whole` lets a viewport touch the surface's edge: the frame side that would fall
    // at -1 is simply left out.
    FillRect(s, x1 - 1, y2 + 1, x2 + 1, y2 + 1, *border, whole);
    FillRect(s, x1 - 1, y1 - 1, x1 - 1, y2 + 1, *border, whole);
    FillRect(s, x2 + 1, y1 - 1, x2 + 1, y2 + 1, *border, whole);
    s.state.colour = *border;
  }
  ResetPenAndTurtle(s);
  if (fill || border) Changed(s);
  return DrawResult::Ok;
}

DrawResult ResetViewport(Surface& s) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  s.state.viewport = Viewport{};
  ResetPenAndTurtle(s);
  return DrawResult::Ok;
}

// --- Arcs -------------------------------------------------------------------

DrawResult DrawArc(Surface& s, Point centre, double radius, int colour, std::optional<double> start,
                   std::optional<double> end, std::optional<double> aspect) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (!ValidColour(colour)) return DrawResult::BadColour;
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  // Angles may be given as 2π rounded to a few decimals, so a hair above is taken.
  auto goodAngle = [&](std::optional<double> a) {
    return !a || (std::isfinite(*a) && *a >= 0.0 && *a <= kTwoPi + 1e-6);
  };
  if (!std::isfinite(radius) || radius < 0.0 || radius > kMaxArcRadius || !goodAngle(start) ||
      !goodAngle(end) || (aspect && (!std::isfinite(*aspect) || *aspect < 0.0))) {
    return DrawResult::BadArc;
  }
  const double a = aspect.value_or(1.0);
  // The radius ratio is kept with 8 fractional bits: a = 0.4 is 102/256.
  const double ratio = std::nearbyint((a <= 1.0 ? a : 1.0 / a) * 256.0) / 256.0;
  // The radius is the longer half-axis and the other one shrinks. With radius 100, an aspect of
  // 0.4 gives ry = 39.84, and an aspect of 2 gives rx = 50 with ry kept at 100.
  const double rx = a <= 1.0 ? radius : radius * ratio;
  const double ry = a <= 1.0 ? radius * ratio : radius;

  auto c = Resolve(s, centre, PenXY(s), false);
  s.state.colour = colour;
  MovePen(s, c);

  double t0 = start.value_or(0.0);
  double t1 = end.value_or(kTwoPi);
  // An end angle below the start means that the arc passes through angle 0. From 1.5π to 0.5π, t1
  // becomes 2.5π and half a turn is drawn. Equal angles give a single pixel, not a full turn.
  if (t1 < t0) t1 += kTwoPi;

  // Sample the parameter finely enough that neighbouring samples are at most
  // about a quarter pixel apart, keep each new pixel, and close any gap with a
  // short line so that the chain stays 8-connected. The corner pixel of an L
  // step (side-adjacent to the pixels before and after it, which touch at a
  // corner) is dropped, which keeps the outline one pixel thin without opening
  // it: a 4-connected flood fill never crosses it. Only such corners go, so a
  // flat ellipse whose chain runs back over its own pixels keeps all of them.
  const double span = t1 - t0;
  // At least one sample keeps the division in the loop valid when the span or the radius is 0. A
  // full circle of radius 10 takes 252 samples.
  const int64_t samples = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(span * std::max(rx, ry) * 4.0)));
  std::vector<std::pair<int64_t, int64_t>> chain;
  auto touching = [](std::pair<int64_t, int64_t> p, std::pair<int64_t, int64_t> q) {
    return std::abs(p.first - q.first) <= 1 && std::abs(p.second - q.second) <= 1;
  };
  auto sideBySide = [](std::pair<int64_t, int64_t> p, std::pair<int64_t, int64_t> q) {
    return std::abs(p.first - q.first) + std::abs(p.second - q.second) == 1;
  };
  auto add = [&](std::pair<int64_t, int64_t> q) {
    if (!chain.empty() && chain.back() == q) return;
    if (chain.size() >= 2) {
      const auto before = chain[chain.size() - 2], corner = chain.back();
      // With (0, 0) and (1, 0) in the chain and (1, 1) arriving, the corner (1, 0) is removed and
      // the two others touch diagonally.
      const bool diagonal = std::abs(before.first - q.first) == 1 && std::abs(before.second - q.second) == 1;
      if (diagonal && sideBySide(before, corner) && sideBySide(corner, q)) chain.pop_back();
    }
    chain.push_back(q);
  };
  for (int64_t i = 0; i <= samples; ++i) {
    // The last sample takes t1 itself, so rounding in the division cannot shift the end point. The
    // vertical part is subtracted because y grows downward, which makes angles run
    // counterclockwise.
    const double t = i == samples ? t1 : t0 + span * static_cast<double>(i) / static_cast<double>(samples);
    std::pair<int64_t, int64_t> q{c.first + std::llround(rx * std::cos(t)), c.second - std::llround(ry * std::sin(t))};
    while (!chain.empty() && !touching(chain.back(), q)) {
      auto [px, py] = chain.back();
      add({px + (q.first > px) - (q.first < px), py + (q.second > py) - (q.second < py)});
    }
    add(q);
  }
  const Viewport& v = s.state.viewport;
  const uint8_t col = static_cast<uint8_t>(colour);
  // Pixels are written only now because `add` may still take back the newest one. Painting during
  // the sampling would leave the dropped corners on the surface.
  for (auto [x, y] : chain) {
    if (x >= v.x1 && x <= v.x2 && y >= v.y1 && y <= v.y2) s.Pixel(static_cast<int>(x), static_cast<int>(y)) = col;
  }
  Changed(s);
  return DrawResult::Ok;
}

// --- Bitmaps ----------------------------------------------------------------

size_t PlanarBitmapBytes(int width, int height) {
  // Four header bytes hold width and height, and each row then stores four planes one after
  // another, each padded to whole bytes. The keypad image of 136 × 65 needs 17 bytes per plane
  // row, so 4 + 65 * 4 * 17 = 4424 bytes or 2212 words.
  return 4 + static_cast<size_t>(height) * 4 * ((static_cast<size_t>(width) + 7) / 8);
}

size_t PlanarBitmapWords(int width, int height) { return (PlanarBitmapBytes(width, height) + 1) / 2; }

uint8_t PlanarBitmapByte(std::span<const uint16_t> words, size_t index) {
  // Even byte indexes are the low half of a word, whatever the byte order of the machine.
  // SetPlanarBitmapByte must keep the same order.
  const uint16_t w = words[index / 2];
  return static_cast<uint8_t>((index & 1) ? (w >> 8) : (w & 0xFF));
}

void SetPlanarBitmapByte(std::span<uint16_t> words, size_t index, uint8_t value) {
  uint16_t& w = words[index / 2];
  if (index & 1) {
    w = static_cast<uint16_t>((w & 0x00FF) | (value << 8));
  } else {
    w = static_cast<uint16_t>((w & 0xFF00) | value);
  }
}

int PlanarBitmapWidth(std::span<const uint16_t> words) { return words.empty() ? 0 : words[0]; }
int PlanarBitmapHeight(std::span<const uint16_t> words) { return words.size() < 2 ? 0 : words[1]; }

int PlanarBitmapPixel(std::span<const uint16_t> words, int x, int y) {
  // There is no range check, so x and y must lie inside the bitmap. The leftmost pixel is the
  // highest bit: x = 10 is read from byte 1 with the mask 0x20.
  const size_t rowBytes = (static_cast<size_t>(PlanarBitmapWidth(words)) + 7) / 8;
  const size_t row = 4 + static_cast<size_t>(y) * 4 * rowBytes;
  int colour = 0;
  for (int plane = 0; plane < 4; ++plane) {
    const uint8_t b = PlanarBitmapByte(words, row + plane * rowBytes + static_cast<size_t>(x) / 8);
    if (b & (0x80 >> (x & 7))) colour |= 1 << plane;
  }
  return colour;
}

std::vector<uint16_t> MakePlanarBitmap(int width, int height, std::span<const uint8_t> colours) {
  std::vector<uint16_t> words(PlanarBitmapWords(width, height), 0);
  words[0] = static_cast<uint16_t>(width);
  words[1] = static_cast<uint16_t>(height);
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    const size_t row = 4 + static_cast<size_t>(y) * 4 * rowBytes;
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      // A colour list that is too short leaves the remaining pixels at 0. Bits above the lowest
      // four are ignored.
      const uint8_t colour = i < colours.size() ? colours[i] : 0;
      for (int plane = 0; plane < 4; ++plane) {
        if (colour & (1 << plane)) {
          const size_t at = row + plane * rowBytes + x / 8;
          SetPlanarBitmapByte(words, at, static_cast<uint8_t>(PlanarBitmapByte(words, at) | (0x80 >> (x & 7))));
        }
      }
    }
  }
  return words;
}

DrawResult CaptureBitmap(Surface& s, Point p1, Point p2, std::span<uint16_t> storage) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  auto a = Resolve(s, p1, PenXY(s), true);
  auto b = Resolve(s, p2, a, true);
  const int xa = std::min(a.first, b.first), xb = std::max(a.first, b.first);
  const int ya = std::min(a.second, b.second), yb = std::max(a.second, b.second);
  // The area must lie on the surface, but the viewport does not limit it. Both this check and the
  // size check come before the first write, so a refused capture leaves the storage and the pen
  // unchanged.
  if (xa < 0 || ya < 0 || xb >= kSurfaceWidth || yb >= kSurfaceHeight) return DrawResult::OffSurface;
  const int w = xb - xa + 1, h = yb - ya + 1;
  if (storage.size() * 2 < PlanarBitmapBytes(w, h)) return DrawResult::StorageTooSmall;
  storage[0] = static_cast<uint16_t>(w);
  storage[1] = static_cast<uint16_t>(h);
  const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &s.Pixel(xa, ya + y);
    const size_t row = 4 + static_cast<size_t>(y) * 4 * rowBytes;
    for (int plane = 0; plane < 4; ++plane) {
      for (size_t bx = 0; bx < rowBytes; ++bx) {
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const size_t x = bx * 8 + bit;
          // The padding bits after the last column are written as 0, and the width test also stops
          // `src` from being read past the captured area.
          if (x < static_cast<size_t>(w) && (src[x] >> plane) & 1) byte |= static_cast<uint8_t>(0x80 >> bit);
        }
        SetPlanarBitmapByte(storage, row + plane * rowBytes + bx, byte);
      }
    }
  }
  MovePen(s, b);
  return DrawResult::Ok;
}

DrawResult PutBitmap(Surface& s, Point topLeft, std::span<const uint16_t> bitmap, BitmapAction action) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  const int act = static_cast<int>(action);
  if (act < 0 || act > 4) return DrawResult::BadAction;
  const int w = PlanarBitmapWidth(bitmap), h = PlanarBitmapHeight(bitmap);
  // The header supplies the size, so it is compared with the real length before any pixel data is
  // read. Data longer than necessary is accepted.
  if (w == 0 || h == 0 || bitmap.size() * 2 < PlanarBitmapBytes(w, h)) return DrawResult::MalformedBitmap;
  auto p = Resolve(s, topLeft, PenXY(s), true);
  const Viewport& v = s.state.viewport;
  // Bitmaps are not clipped: they fit completely or are refused. Testing two opposite corners is
  // enough because the viewport is a rectangle.
  if (!InViewport(v, p.first, p.second) || !InViewport(v, p.first + w - 1, p.second + h - 1)) {
    return DrawResult::BitmapOutsideViewport;
  }
  const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = &s.Pixel(p.first, p.second + y);
    const size_t row = 4 + static_cast<size_t>(y) * 4 * rowBytes;
    for (size_t bx = 0; bx < rowBytes; ++bx) {
      const uint8_t b0 = PlanarBitmapByte(bitmap, row + bx);
      const uint8_t b1 = PlanarBitmapByte(bitmap, row + rowBytes + bx);
      const uint8_t b2 = PlanarBitmapByte(bitmap, row + 2 * rowBytes + bx);
      const uint8_t b3 = PlanarBitmapByte(bitmap, row + 3 * rowBytes + bx);
      // The last byte of a plane row may be only partly used. For a width of 10, the second byte
      // supplies 2 pixels and its padding is skipped.
      const int count = std::min<int>(8, w - static_cast<int>(bx) * 8);
      for (int bit = 0; bit < count; ++bit) {
        const int shift = 7 - bit;
        const uint8_t src = static_cast<uint8_t>(((b0 >> shift) & 1) | (((b1 >> shift) & 1) << 1) |
                                                 (((b2 >> shift) & 1) << 2) | (((b3 >> shift) & 1) << 3));
        uint8_t& d = dst[bx * 8 + bit];
        switch (action) {
          // All five actions keep the result within 0 to 15. Putting the same image twice with Xor
          // at one place restores what was there.
          case BitmapAction::Or: d = d | src; break;
          case BitmapAction::And: d = d & src; break;
          case BitmapAction::Preset: d = src ^ 15; break;
          case BitmapAction::Pset: d = src; break;
          case BitmapAction::Xor: d = d ^ src; break;
        }
      }
    }
  }
  MovePen(s, p);
  Changed(s);
  return DrawResult::Ok;
}

DrawResult PutBitmap(Surface& s, Point topLeft, std::span<const uint16_t> bitmap, int action) {
  if (action < 0 || action > 4) return DrawResult::BadAction;
  return PutBitmap(s, topLeft, bitmap, static_cast<BitmapAction>(action));
}

// --- Text -------------------------------------------------------------------

DrawResult SetTextColour(Surface& s, int colour) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (!ValidColour(colour)) return DrawResult::BadColour;
  s.state.textColour = colour;
  return DrawResult::Ok;
}

DrawResult SetTextCursor(Surface& s, int row, int column) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (row < 1 || row > kPanelTextRows || column < 1 || column > kPanelTextColumns) return DrawResult::BadTextCursor;
  s.state.textRow = row;
  s.state.textColumn = column;
  return DrawResult::Ok;
}

DrawResult PrintText(Surface& s, std::string_view text) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  // Text goes straight to the character grid, so neither the viewport nor the logical window
  // affects it, and the pen stays where it is.
  DrawState& st = s.state;
  const uint8_t fg = static_cast<uint8_t>(st.textColour);
  for (unsigned char ch : text) {
    // Text that runs past column 80 goes on at the start of the next row; past
    // the last row the screen scrolls up one row, as the PC's text output does.
    if (st.textColumn > kPanelTextColumns) {
      // The wrap waits until another character arrives. Text that ends exactly in column 80 of the
      // last row therefore does not scroll the screen.
      st.textColumn = 1;
      ++st.textRow;
    }
    if (st.textRow > kPanelTextRows) {
      constexpr size_t rowPixels = size_t{16} * kSurfaceWidth;
      // The whole surface moves up by 16 pixel rows, drawings included, and the freed rows become
      // colour 0.
      std::memmove(s.pixels.data(), s.pixels.data() + rowPixels, s.pixels.size() - rowPixels);
      std::memset(s.pixels.data() + s.pixels.size() - rowPixels, 0, rowPixels);
      st.textRow = kPanelTextRows;
    }
    const int x0 = 8 * (st.textColumn - 1), y0 = 16 * (st.textRow - 1);
    const auto& glyph = kFont8x16[ch];
    for (int r = 0; r < 16; ++r) {
      uint8_t* row = &s.Pixel(x0, y0 + r);
      // Each character overwrites its full 8 × 16 cell, with colour 0 wherever the glyph has no
      // dot.
      for (int b = 0; b < 8; ++b) row[b] = (glyph[r] & (0x80 >> b)) ? fg : 0;
    }
    ++st.textColumn;
  }
  Changed(s);
  return DrawResult::Ok;
}

// --- Logical window ---------------------------------------------------------

DrawResult SetLogicalWindow(Surface& s, int x1, int y1, int x2, int y2) {
  if (!s.graphics) return DrawResult::NotGraphicsMode;
  if (x1 == x2 || y1 == y2) return DrawResult::BadLogicalWindow;
  // The edges are stored unsorted because their order decides the direction of each axis. The
  // window affects lines, boxes, box fills and the corners of bitmaps; flood fills, arcs,
  // viewports and text keep using surface coordinates.
  s.window = LogicalWindow{true, x1, y1, x2, y2};
  return DrawResult::Ok;
}

void ResetLogicalWindow(Surface& s) { s.window = LogicalWindow{}; }

}  // namespace kesp
