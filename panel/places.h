// The named places of the front panel: the areas that the panel's first
// drawing makes and that the player's loops, the controls and the
// programming screen draw into again later. Each place is written here once;
// everything that draws there uses its name.
#pragma once

#include "panel/numeral.h"
#include "panel/rect.h"
#include "panel/surface.h"

namespace kesp {

// --- The mode window ---------------------------------------------------------

// The dark inside of the mode window's frame, filled with colour 1 at first.
constexpr Rect kModeWindowInside{283, 142, 436, 192};
// The readout: the part of the mode window that holds the track number, the
// time and the symbols, and that shows OPEN while there is no disc.
constexpr Rect kReadout{285, 145, 435, 190};
// The box of the play and the pause symbol; colour 1 there erases both.
constexpr Rect kSymbolArea{296, 160, 312, 173};
// The two bars of the pause symbol, inside the symbol area.
constexpr Rect kPauseBarLeft{305, 161, 307, 172};
constexpr Rect kPauseBarRight{310, 161, 312, 172};
// The strip above the track number where REPEAT 1 or REPEAT ALL stand, and
// the strip to its right where PROGRAM or RANDOM stand; colour 1 empties them.
constexpr Rect kRepeatLabelArea{289, 145, 348, 153};
constexpr Rect kPlayOrderLabelArea{387, 145, 430, 153};
// The readout's numerals, all on the background colour 1: the track number
// and the minutes and seconds of the time in the track.
constexpr NumeralPlace kTrackNumeral{325, 160, 8, 10};
constexpr NumeralPlace kMinutesNumeral{363, 165, 6, 7};
constexpr NumeralPlace kSecondsNumeral{390, 165, 6, 7};
constexpr int kReadoutBackground = 1;

// --- The track keypad --------------------------------------------------------

constexpr int kKeypadKeys = 21;
// The keypad's place, blanked to colour 0 with a colour-0 frame one pixel
// outside it while there is no disc and under the programming screen.
constexpr Rect kKeypadArea{465, 135, 605, 199};
// The part of it that the saved keypad image holds: the 21 keys, 136 × 65.
constexpr Rect kKeypadImageArea{465, 135, 600, 199};

// The frame of track key 1-21: seven keys a row, 20 pixels apart, three rows
// 24 pixels apart; each key is 16 × 17 pixels.
constexpr Rect KeyFrame(int key) {
  const int column = (key - 1) % 7;
  const int row = (key - 1) / 7;
  const int x = kKeypadImageArea.x1 + 20 * column;
  const int y = kKeypadImageArea.y1 + 24 * row;
  return {x, y, x + 15, y + 16};
}

// --- Around the mode window ---------------------------------------------------

// The inside of the position slider's groove, below its ticks, where the
// knob moves; colour 7 clears it.
constexpr Rect kSliderInside{504, 226, 595, 238};
// The strip at the top right where the clock stands; colour 11 blanks it.
constexpr Rect kClockStrip{550, 3, 620, 20};
// The part of the tray that the tray animation carries in and out.
constexpr Rect kTrayImageArea{121, 147, 181, 179};
// Everything the tray's frames reach through their logical windows, both
// ways: the tray with its emblem, the main frame's left part and the power
// button's top edge. Put back as it was before the tray opened once the tray
// has closed; the readout and the keypad beyond it are drawn for the new disc.
constexpr Rect kTrayReach{21, 142, 281, 213};
// The lower display, which shows the contact banner or the bar grid.
constexpr Rect kLowerDisplay{174, 289, 463, 387};
// Where the small picture stands on the bottom bar.
constexpr Point kSmallPictureAt = At(300, 448);

// --- The programming screen ---------------------------------------------------

// The keypad copied above the cabinet, its top-left corner at (250, 20), on a
// frame of colour 5; where the frame stood, the black above the cabinet and
// the cabinet's top face (from the row y = 50) are painted back afterwards.
constexpr Point kKeypadCopyAt = At(250, 20);
constexpr Rect kKeypadCopyFrame{246, 16, 389, 88};
constexpr Rect kKeypadCopyAboveCabinet{246, 16, 389, 50};
constexpr Rect kKeypadCopyOnCabinet{246, 50, 389, 88};

// The frame of track key 1-21 in the copy.
constexpr Rect CopiedKeyFrame(int key) {
  return KeyFrame(key).Moved(kKeypadCopyAt.x - kKeypadImageArea.x1,
                             kKeypadCopyAt.y - kKeypadImageArea.y1);
}

}  // namespace kesp
