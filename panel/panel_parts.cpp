/*
 * Draws the fixed parts of the panel from constant coordinates, using drawing strings, lines,
 * boxes and numerals. The functions keep no state of their own and pass on no drawing result, so a
 * part that fails to draw goes unnoticed by the caller.
 */
#include "panel/panel_parts.h"

#include "panel/draw_string.h"
#include "panel/numeral.h"

namespace kesp {

void DrawMainFrame(Surface& s) { DrawString(s, "bm41,199 c3 u63 r401 c8 d63 l401"); }

void DrawTrayFrames(Surface& s) {
  DrawString(s, "bm45, 193 c8 u52 r230 c3 d52 l230");
  DrawString(s, "bm47,183 c3 u41 r226 c8 d41 l226");
  DrawLine(s, At(48, 187), At(272, 187), 8);
  DrawLine(s, At(48, 186), At(272, 186), 3);
  DrawLine(s, At(48, 190), At(272, 190), 8);
  DrawLine(s, At(48, 189), At(272, 189), 3);
}

void DrawEmptyKeyFrames(Surface& s) {
  // Column by column, each from the top row down.
  for (int column = 0; column < 7; ++column) {
    // Keys count along the rows although the drawing goes down the columns: row 2, column 6 gives
    // 7 * 2 + 6 + 1 = 21.
    for (int row = 0; row < 3; ++row) DrawBox(s, KeyFrame(7 * row + column + 1), 1);
  }
}

void BlankKeypad(Surface& s) {
  SetViewport(s, kKeypadArea, 0, 0);
  ResetViewport(s);
  DrawEmptyKeyFrames(s);
}

void DrawReadoutColon(Surface& s) {
  DrawLine(s, At(386, 167), At(386, 169), 10);
  DrawLine(s, At(386, 175), At(386, 177), 10);
}

void ResetReadout(Surface& s, Mouse& mouse) {
  DrawNumeral(s, mouse, kReadoutBackground, kSecondsNumeral, 0, 1);
  DrawNumeral(s, mouse, kReadoutBackground, kMinutesNumeral, 0, 1);
  DrawNumeral(s, mouse, kReadoutBackground, kTrackNumeral, 1, 1);
}

void DrawKnobAtStart(Surface& s) { DrawString(s, "bm504,238 c3u10e2c8f2d10l3"); }

void ResetSlider(Surface& s) {
  // The clearing must come first, since the knob stands inside this area.
  FillBox(s, kSliderInside, 7);
  DrawKnobAtStart(s);
}

}  // namespace kesp
