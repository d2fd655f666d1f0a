// The raster surface of the front panel: 640×480 colour numbers, the palette
// they show through and the drawing state that every drawing operation shares.
// The surface knows nothing of windows; a Display only shows finished frames.
//
// Every operation takes the Surface it works on. An operation that is given
// bad arguments draws nothing, leaves the drawing state as it was and says
// why in its result; none of them throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "panel/rect.h"
#include "platform/display.h"

namespace kesp {

constexpr int kSurfaceWidth = kScreenWidth;
constexpr int kSurfaceHeight = kScreenHeight;
constexpr int kPanelTextRows = 30;
constexpr int kPanelTextColumns = 80;

// The line style of a solid line: every bit set.
constexpr uint16_t kSolidStyle = 0xFFFF;

enum class DrawResult {
  Ok,
  NotGraphicsMode,        // the surface is not in mode 12
  BadMode,                // SetMode with a mode other than 0 or 12
  DisplayUnavailable,     // SetMode(12) on a display that cannot show it
  BadColour,              // a colour number outside 0..15
  BadPaletteValue,        // a palette component above 63
  BadViewport,            // zero width or height, or a corner off the surface
  BadArc,                 // negative radius or aspect, angle outside 0..2π
  BitmapOutsideViewport,  // a PutBitmap pixel would fall outside the viewport
  StorageTooSmall,        // CaptureBitmap storage cannot hold the rectangle
  MalformedBitmap,        // PutBitmap data shorter than its header says
  OffSurface,             // CaptureBitmap of pixels that are not on the surface
  BadAction,              // PutBitmap action outside 0..4
  BadTextCursor,          // row outside 1..30 or column outside 1..80
  BadLogicalWindow,       // a logical window with x1 = x2 or y1 = y2
};

// A short English description of a result, for messages.
std::string_view DrawResultText(DrawResult result);

// A point argument: absolute, or STEP (dx, dy) from the pen as it is at the
// moment the point is taken.
struct Point {
  int x = 0;
  int y = 0;
  bool step = false;
};
constexpr Point At(int x, int y) { return Point{x, y, false}; }
constexpr Point Step(int dx, int dy) { return Point{dx, dy, true}; }

// The corners of an area as absolute points.
constexpr Point TopLeft(const Rect& r) { return At(r.x1, r.y1); }
constexpr Point BottomRight(const Rect& r) { return At(r.x2, r.y2); }

// Colour number -> (red, green, blue), each 0..63.
using Palette = PaletteTable;

// The palette after SetMode(12).
const Palette& DefaultPalette();

// The pen: the last point referenced, with the fraction bytes that turned
// drawing-string moves carry (128 is the pixel's centre).
struct Pen {
  int x = 320;
  int y = 240;
  uint8_t fx = 128;
  uint8_t fy = 128;
};

// The clip rectangle, inclusive, in surface coordinates.
struct Viewport {
  int x1 = 0;
  int y1 = 0;
  int x2 = kSurfaceWidth - 1;
  int y2 = kSurfaceHeight - 1;
};

// Scale, turn and pending prefixes of the drawing-string language.
struct TurtleState {
  std::optional<int> scale;  // quarter pixels per unit, 1..255; none = unscaled
  bool turned = false;       // a turn (also TA0) is set
  int turnDegrees = 0;       // 0..360 (TA-10 is kept as 350)
  float cosTurn = 1.0f;      // cosine and sine of the turn, single precision
  float sinTurn = 0.0f;
  bool pendingNoDraw = false;  // B: the next move does not draw
  bool pendingNoMove = false;  // N: the pen returns after the next move
};

// The drawing state shared by every operation. The clock's timer event saves
// and restores a copy of it around its own drawing.
struct DrawState {
  int colour = 15;  // current colour
  Pen pen;
  Viewport viewport;
  TurtleState turtle;
  int textRow = 1;      // 1..30
  int textColumn = 1;   // 1..80; 81 after the last column until the next character wraps
  int textColour = 15;
};

// The logical window of the tray animation: absolute points of line, box and
// bitmap operations are mapped from (x1, y1)-(x2, y2) onto the whole surface.
struct LogicalWindow {
  bool active = false;
  int x1 = 0, y1 = 0, x2 = kSurfaceWidth - 1, y2 = kSurfaceHeight - 1;
};

struct Surface {
  // Colour numbers 0..15, row by row, top row first.
  std::array<uint8_t, kSurfaceWidth * kSurfaceHeight> pixels{};
  Palette palette = DefaultPalette();
  DrawState state;
  LogicalWindow window;
  bool graphics = false;       // in mode 12 (after SetMode(12), until SetMode(0))
  bool displayEnabled = true;  // the display shows the surface (screen not blanked)
  // Counts every change of pixels, palette or blanking, so that a presenter can
  // tell cheaply whether there is anything new to show.
  uint64_t changeCount = 0;

  uint8_t& Pixel(int x, int y) { return pixels[static_cast<size_t>(y) * kSurfaceWidth + x]; }
  uint8_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * kSurfaceWidth + x]; }
};

// Keeps the drawing state (current colour, pen with its fractions, viewport,
// drawing-string state) while it lives and puts it back when it goes out of
// scope, the viewport without filling or framing it again: for a drawing that
// may come in between two steps of another one (the clock's timer event).
class DrawStateSaver {
 public:
  explicit DrawStateSaver(Surface& surface) : surface_(surface), saved_(surface.state) {}
  ~DrawStateSaver() {
    surface_.state.colour = saved_.colour;
    surface_.state.pen = saved_.pen;
    surface_.state.viewport = saved_.viewport;
    surface_.state.turtle = saved_.turtle;
  }
  DrawStateSaver(const DrawStateSaver&) = delete;
  DrawStateSaver& operator=(const DrawStateSaver&) = delete;

 private:
  Surface& surface_;
  const DrawState saved_;
};

// --- Mode, palette, blanking ------------------------------------------------

// 12: the graphics surface, all pixels 0, default palette, whole viewport,
// pen (320, 240), colour 15, drawing-string state reset, text cursor (1, 1),
// display enabled. 0: back to the text screen; the surface takes no drawing.
DrawResult SetMode(Surface& surface, int mode);

// The same, also opening the display for mode 12 (closing it for mode 0):
// a display that cannot be opened is the failure of SetMode(12), which the
// caller must see.
[[nodiscard]] DrawResult SetMode(Surface& surface, Display& display, int mode);

// value = blue × 65536 + green × 256 + red, each component 0..63.
DrawResult SetPalette(Surface& surface, int colour, int32_t value);

DrawResult SetDisplayEnabled(Surface& surface, bool enabled);

// Offers the surface as it stands to a display, with blanking and pointer.
void PresentSurface(const Surface& surface, Display& display, const PointerOverlay& pointer);

// --- Lines, boxes, fills ----------------------------------------------------

DrawResult DrawLine(Surface& surface, Point p1, Point p2, int colour, uint16_t style = kSolidStyle);
DrawResult DrawBox(Surface& surface, Point p1, Point p2, int colour);
DrawResult FillBox(Surface& surface, Point p1, Point p2, int colour);
DrawResult FloodFill(Surface& surface, Point seed, int paint, int border);

// The outline and the filled box of an area.
inline DrawResult DrawBox(Surface& surface, const Rect& area, int colour) {
  return DrawBox(surface, TopLeft(area), BottomRight(area), colour);
}
inline DrawResult FillBox(Surface& surface, const Rect& area, int colour) {
  return FillBox(surface, TopLeft(area), BottomRight(area), colour);
}

// The pixels the line rule sets between two surface points, clipped to the
// viewport, in the current colour; no argument checks and no pen change. For
// the drawing strings, whose moves draw by the same rule.
void RasterLine(Surface& surface, int xa, int ya, int xb, int yb, int colour, uint16_t style);

// --- Viewport ---------------------------------------------------------------

DrawResult SetViewport(Surface& surface, int x1, int y1, int x2, int y2,
                       std::optional<int> fill = std::nullopt,
                       std::optional<int> border = std::nullopt);
DrawResult ResetViewport(Surface& surface);

inline DrawResult SetViewport(Surface& surface, const Rect& area,
                              std::optional<int> fill = std::nullopt,
                              std::optional<int> border = std::nullopt) {
  return SetViewport(surface, area.x1, area.y1, area.x2, area.y2, fill, border);
}

// --- Arcs -------------------------------------------------------------------

// Radius in pixels, angles in radians (0..2π, counterclockwise on the screen
// from the positive x axis), aspect vertical ÷ horizontal (default 1).
DrawResult DrawArc(Surface& surface, Point centre, double radius, int colour,
                   std::optional<double> start = std::nullopt,
                   std::optional<double> end = std::nullopt,
                   std::optional<double> aspect = std::nullopt);

// --- Bitmaps ----------------------------------------------------------------

enum class BitmapAction { Or = 0, And = 1, Preset = 2, Pset = 3, Xor = 4 };

// A PlanarBitmap lives in 16-bit words, byte 2k in the low half of word k:
// width and height (16-bit each), then per row the four plane rows (plane 0
// first) of ceil(width / 8) bytes, bit 7 the leftmost pixel.
size_t PlanarBitmapBytes(int width, int height);
size_t PlanarBitmapWords(int width, int height);
uint8_t PlanarBitmapByte(std::span<const uint16_t> words, size_t index);
void SetPlanarBitmapByte(std::span<uint16_t> words, size_t index, uint8_t value);
int PlanarBitmapWidth(std::span<const uint16_t> words);   // 0 for an empty span
int PlanarBitmapHeight(std::span<const uint16_t> words);  // 0 for a span of one word
// The colour number of pixel (x, y) of a well-formed bitmap.
int PlanarBitmapPixel(std::span<const uint16_t> words, int x, int y);
// Builds a bitmap from colour numbers given row by row.
std::vector<uint16_t> MakePlanarBitmap(int width, int height, std::span<const uint8_t> colours);

// A capture that fails leaves the storage as it was and a put that fails
// draws nothing: a caller that goes on regardless says so.
[[nodiscard]] DrawResult CaptureBitmap(Surface& surface, Point p1, Point p2,
                                       std::span<uint16_t> storage);
[[nodiscard]] inline DrawResult CaptureBitmap(Surface& surface, const Rect& area,
                                              std::span<uint16_t> storage) {
  return CaptureBitmap(surface, TopLeft(area), BottomRight(area), storage);
}
[[nodiscard]] DrawResult PutBitmap(Surface& surface, Point topLeft, std::span<const uint16_t> bitmap,
                                   BitmapAction action);
[[nodiscard]] DrawResult PutBitmap(Surface& surface, Point topLeft, std::span<const uint16_t> bitmap,
                                   int action);

// --- Text -------------------------------------------------------------------

DrawResult SetTextColour(Surface& surface, int colour);
DrawResult SetTextCursor(Surface& surface, int row, int column);
// Each byte of `text` is a code page 437 character in one 8×16 cell.
DrawResult PrintText(Surface& surface, std::string_view text);

// --- Logical window (tray animation) ----------------------------------------

DrawResult SetLogicalWindow(Surface& surface, int x1, int y1, int x2, int y2);
void ResetLogicalWindow(Surface& surface);

}  // namespace kesp
