#include "app/mode_window.h"

#include "panel/draw_string.h"
#include "panel/places.h"

namespace kesp {

namespace {

// The parts of the repeat label area: the green under REPEAT, under the 1,
// and under ALL, which covers the 1.
constexpr Rect kRepeatWordGround{289, 145, 325, 153};
constexpr Rect kRepeatOneGround{330, 145, 336, 153};
constexpr Rect kRepeatAllGround{330, 145, 348, 153};

}  // namespace

void DrawPlaySymbol(Surface& s) {
  DrawLine(s, At(296, 160), At(304, 167), 10);
  DrawLine(s, At(296, 160), At(296, 173), 10);
  DrawLine(s, At(296, 173), At(304, 167), 10);
  FloodFill(s, At(300, 166), 10, 10);
}

void DrawPauseSymbol(Surface& s, int colour) {
  FillBox(s, kPauseBarLeft, colour);
  FillBox(s, kPauseBarRight, colour);
}

void EraseSymbols(Surface& s) { FillBox(s, kSymbolArea, 1); }

void ClearRepeatLabel(Surface& s) { FillBox(s, kRepeatLabelArea, 1); }

void ClearPlayOrderLabel(Surface& s) { FillBox(s, kPlayOrderLabelArea, 1); }

void DrawRepeatOneLabel(Surface& s) {
  FillBox(s, kRepeatWordGround, 10);
  FillBox(s, kRepeatOneGround, 10);
  // R, E, P, E, A, T and the 1, each string going on from where the one
  // before left the pen.
  for (const char* text : {"bm290,146 c4d6br4h3bl1r3e1u1h1l3", "br6d6r4bu3bl1l3bu3r4bl4",
                           "br6d6bu3r3e1u1h1l3", "br6d6r4bu3bl1l3bu3r4bl4",
                           "br6bd1d5bu2r4bd2u5h1l2g1bu1", "br6bd6br2u6br2l4",
                           "br13 d6l2br4l2bu6g2"}) {
    DrawString(s, text);
  }
}

void DrawRepeatAllLabel(Surface& s) {
  // Covers the 1 and writes ALL in its place.
  FillBox(s, kRepeatAllGround, 10);
  DrawString(s, "bm331,146 c4bd1d5bu2r4bd2u5h1l2g1bu1");
  DrawString(s, "br6d6r4bl4bu6br6d6r4bl4bu6");
}

void DrawRandomLabel(Surface& s) {
  FillBox(s, kPlayOrderLabelArea, 10);
  for (const char* text : {"bm388,146 c4d6br4h3bl1r3e1u1h1l3", "br7 bd1d5bu2r4bd2u5h1l2g1bu1",
                           "br7 d6br4u6bd4h4", "br7 d6r3e1u4h1l3", "br7 bd1d4f1r2e1u4h1l2g1bu1",
                           "br7 d6br4u6g2h2"}) {
    DrawString(s, text);
  }
}

}  // namespace kesp
