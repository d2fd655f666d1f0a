/*
 * Draws a one- or two-digit number as seven-segment strokes. DrawNumeral turns the value into
 * text, hides the pointer, clears and clips to the numeral's cell, then hands each character to
 * DrawDigit. DrawDigit looks up the digit's set of segment bits and draws one line for each bit
 * that is set, in a fixed stroke order.
 */
#include "panel/numeral.h"

#include <string>

namespace kesp {

namespace {

enum Segment : uint8_t {
  kTop = 1,
  kMiddle = 2,
  kBottom = 4,
  kUpperRight = 8,
  kLowerRight = 16,
  kUpperLeft = 32,
  kLowerLeft = 64,
};

// The segments lit for each digit. The 7 has its upper left stroke.
constexpr uint8_t kDigitSegments[10] = {
    kTop | kBottom | kUpperRight | kLowerRight | kUpperLeft | kLowerLeft,            // 0
    kUpperRight | kLowerRight,                                                       // 1
    kTop | kMiddle | kBottom | kUpperRight | kLowerLeft,                             // 2
    kTop | kMiddle | kBottom | kUpperRight | kLowerRight,                            // 3
    kMiddle | kUpperRight | kLowerRight | kUpperLeft,                                // 4
    kTop | kMiddle | kBottom | kLowerRight | kUpperLeft,                             // 5
    kTop | kMiddle | kBottom | kLowerRight | kUpperLeft | kLowerLeft,                // 6
    kTop | kUpperRight | kLowerRight | kUpperLeft,                                   // 7
    kTop | kMiddle | kBottom | kUpperRight | kLowerRight | kUpperLeft | kLowerLeft,  // 8
    kTop | kMiddle | kBottom | kUpperRight | kLowerRight | kUpperLeft,               // 9
};

// The order the strokes are drawn in.
constexpr Segment kDrawOrder[7] = {kLowerRight, kUpperRight, kTop,     kMiddle,
                                   kBottom,     kUpperLeft,  kLowerLeft};

void DrawDigit(Surface& s, char digit, int X, int Y, int w, int h) {
  // A character that is no digit leaves its place empty. A value of -5 becomes the two characters
  // "-5", so the left place stays blank and the 5 stands on the right.
  if (digit < '0' || digit > '9') return;
  const uint8_t lit = kDigitSegments[digit - '0'];
  for (Segment seg : kDrawOrder) {
    if (!(lit & seg)) continue;
    Point a, b;
    switch (seg) {
      // Strokes stop one pixel short of the corners, and the vertical ones stand one pixel outside
      // X and X + w, so neighbouring segments never share a pixel.
      case kTop: a = At(X + 1, Y), b = At(X + w - 1, Y); break;
      case kMiddle: a = At(X + 1, Y + h), b = At(X + w - 1, Y + h); break;
      case kBottom: a = At(X + 1, Y + 2 * h), b = At(X + w - 1, Y + 2 * h); break;
      case kUpperRight: a = At(X + w + 1, Y + 1), b = At(X + w + 1, Y + h - 1); break;
      case kLowerRight: a = At(X + w + 1, Y + h + 1), b = At(X + w + 1, Y + 2 * h - 1); break;
      case kUpperLeft: a = At(X - 1, Y + 1), b = At(X - 1, Y + h - 1); break;
      case kLowerLeft: a = At(X - 1, Y + h + 1), b = At(X - 1, Y + 2 * h - 1); break;
    }
    DrawLine(s, a, b, kNumeralColour);
  }
}

}  // namespace

DrawResult DrawNumeral(Surface& surface, Mouse& mouse, int bg, const NumeralPlace& place, int value,
                       int leadingZero) {
  std::string text = std::to_string(value);
  if (leadingZero == 1 && text.size() == 1) text = "0" + text;

  PointerHidden hide(mouse);
  const auto [x, y, w, h] = place;
  // The cell of both digits is cleared and drawing is clipped to it.
  const DrawResult r = SetViewport(surface, place.Cell(), bg);
  if (r == DrawResult::Ok) {
    // For the track numeral (x = 325, w = 8) the second digit starts at 339 and its right strokes
    // stand at 348, inside the cell that ends at 351.
    const int second = x + w + 6;
    if (text.size() == 1) {
      DrawDigit(surface, text[0], second, y, w, h);
    } else {
      DrawDigit(surface, text[0], x, y, w, h);
      DrawDigit(surface, text[1], second, y, w, h);
    }
    // Needed only after success, because a refused SetViewport leaves the earlier viewport in
    // force.
    ResetViewport(surface);
  }
  return r;
}

}  // namespace kesp
