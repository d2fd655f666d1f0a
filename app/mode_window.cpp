#include "app/mode_window.h"

#include "controls/buttons.h"
#include "panel/draw_string.h"
#include "panel/numeral.h"

namespace kesp {

void DrawPlaySymbol(Surface& s) {
  DrawLine(s, At(296, 160), At(304, 167), 10);
  DrawLine(s, At(296, 160), At(296, 173), 10);
  DrawLine(s, At(296, 173), At(304, 167), 10);
  FloodFill(s, At(300, 166), 10, 10);
}

void DrawPauseSymbol(Surface& s, int colour) {
  FillBox(s, At(305, 161), At(307, 172), colour);
  FillBox(s, At(310, 161), At(312, 172), colour);
}

void EraseSymbols(Surface& s) { FillBox(s, At(296, 160), At(312, 173), 1); }

void ClearRepeatLabel(Surface& s) { FillBox(s, At(289, 145), At(348, 153), 1); }

void ClearPlayOrderLabel(Surface& s) { FillBox(s, At(387, 145), At(430, 153), 1); }

void DrawRepeatOneLabel(Surface& s) {
  FillBox(s, At(289, 145), At(325, 153), 10);
  FillBox(s, At(330, 145), At(336, 153), 10);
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
  FillBox(s, At(330, 145), At(348, 153), 10);
  DrawString(s, "bm331,146 c4bd1d5bu2r4bd2u5h1l2g1bu1");
  DrawString(s, "br6d6r4bl4bu6br6d6r4bl4bu6");
}

void DrawRandomLabel(Surface& s) {
  FillBox(s, At(387, 145), At(430, 153), 10);
  for (const char* text : {"bm388,146 c4d6br4h3bl1r3e1u1h1l3", "br7 bd1d5bu2r4bd2u5h1l2g1bu1",
                           "br7 d6br4u6bd4h4", "br7 d6r3e1u4h1l3", "br7 bd1d4f1r2e1u4h1l2g1bu1",
                           "br7 d6br4u6g2h2"}) {
    DrawString(s, text);
  }
}

void ResetReadout(Surface& s, Mouse& mouse) {
  DrawNumeral(s, mouse, 1, 390, 165, 6, 7, 0, 1);
  DrawNumeral(s, mouse, 1, 363, 165, 6, 7, 0, 1);
  DrawNumeral(s, mouse, 1, 325, 160, 8, 10, 1, 1);
}

void ResetSlider(Surface& s) {
  FillBox(s, At(504, 226), At(595, 238), 7);
  DrawKnobAtStart(s);
}

}  // namespace kesp
