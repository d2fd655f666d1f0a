#include "controls/buttons.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "panel/draw_string.h"
#include "panel/numeral.h"
#include "platform/basic_numbers.h"

namespace kesp {

namespace {

constexpr int kButtonXs[] = {kStopButtonX,    kPlayButtonX,    kPauseButtonX,
                             kRandomButtonX, kProgramButtonX, kRepeatButtonX};

// The key labels, keys 1 to 21. They carry no colour of their own and draw in
// the colour set just before them.
constexpr std::string_view kKeyLabels[kKeypadKeys] = {
    "bm472,140 d6",
    "bm490,140 r4d3l4d3r4",
    "bm510,140 r4d6l4bu3r4",
    "bm530,140 d3r4bu3d6",
    "bm554,140 l4d3r4d3l4",
    "bm574,140 l4d6r4u3l4",
    "bm590,140 r4d6",
    "bm470,164 r4d6l4u6bd3r4",
    "bm490,170 r4u6l4d3r4",
    "bm509,164 d6br2r3u6l3d6",
    "bm530,164 d6br4u6",
    "bm549,170 u6br2r3d3l3d3r3",
    "bm569,170 u6br2r3d6l3bu3r3",
    "bm589,164 d6br5u6bl3d3r3",
    "bm469,188 d6br2r3u3l3u3r3",
    "bm489,194 u6br5l3d6r3u3l3",
    "bm509,194 u6br2r3d6",
    "bm529,188 d6br2r3u6l3d6bu3r3",
    "bm549,188 d6br2r3u6l3d3r3",
    "bm568,188 r3d3l3d3r3br2r3u6l3d6",
    "bm589,188 r3d3l3d3r3br2u6",
};

// Labels of keys without a track on the disc, and of those with one.
constexpr std::string_view kAbsentLabelColour = "c7";
constexpr std::string_view kPresentLabelColour = "c4";

// A key's bevel starts at its bottom-left corner.
void DrawKey(Surface& surface, int key, std::string_view bevel) {
  if (key < 1 || key > kKeypadKeys) return;
  const Rect frame = KeyFrame(key);
  DrawString(surface, "bm" + std::to_string(frame.x1) + "," + std::to_string(frame.y2) + std::string(bevel));
}

int KeysToShow(int count) { return std::clamp(count, 0, kKeypadKeys); }

}  // namespace

void DrawButtonRaised(Surface& surface, int x) {
  DrawString(surface, "bm" + std::to_string(x) + ",241 c3u22r45c8d22l45");
}

void DrawButtonPressed(Surface& surface, int x) {
  DrawString(surface, "bm" + std::to_string(x) + ",241 c8u22r45c3d22l45");
}

void RaiseAllButtons(Surface& surface) {
  for (int x : kButtonXs) DrawButtonRaised(surface, x);
}

void DrawKeyRaised(Surface& surface, int key) { DrawKey(surface, key, " c3u16r15c8d16l15"); }

void DrawKeyPressed(Surface& surface, int key) { DrawKey(surface, key, " c8u16r15c3d16l15"); }

void ClearKnobGroove(Surface& surface) { FillBox(surface, kSliderInside, 7); }

void DrawKnobAtOffset(Surface& surface, int k) {
  ClearKnobGroove(surface);
  DrawString(surface, "bm504,238 c3");
  DrawString(surface, "br" + std::to_string(k) + "u10e2c11f2d10l3");
}

void DrawKnobCentredOn(Surface& surface, int x) {
  ClearKnobGroove(surface);
  DrawString(surface, "bm" + std::to_string(x) + ",238 bl2c3u10e2c11f2d10l3");
}

int KnobOffset(int elapsedSec, int lengthSec) {
  // No length to measure against (a failed position read leaves CurrentTrack
  // at 0, whose entry is 0): the knob rests at the start of the groove.
  if (lengthSec <= 0) return 0;
  const int k = RoundHalfEven(double{kKnobLastOffset} * elapsedSec / lengthSec);
  return std::clamp(k, 0, kKnobLastOffset);
}

void DrawKeypadKeys(PanelContext& panel, int16_t showLabels) {
  PointerHidden hide(panel.mouse);
  const int n = KeysToShow(panel.disc.LastTrack);
  for (int k = 1; k <= n; ++k) DrawKeyRaised(panel.surface, k);
  if (showLabels == 1) DrawKeypadLabels(panel);
}

void DrawKeypadLabels(PanelContext& panel) {
  DrawString(panel.surface, kAbsentLabelColour);
  for (std::string_view label : kKeyLabels) DrawString(panel.surface, label);
  DrawString(panel.surface, kPresentLabelColour);
  const int m = KeysToShow(panel.disc.LastTrack);
  for (int k = 1; k <= m; ++k) DrawString(panel.surface, kKeyLabels[k - 1]);
}

void RefreshTrackDisplay(PanelContext& panel, int16_t activeKey, int16_t keyCount, int16_t force) {
  TrackDisplayState& shown = panel.trackDisplay;
  const DiscTable& d = panel.disc;
  Surface& s = panel.surface;

  if (activeKey != shown.shownKey || force == 1) {
    shown.shownKey = activeKey;
    PointerHidden hide(panel.mouse);
    const int n = KeysToShow(keyCount);
    for (int k = 1; k <= n; ++k) DrawKeyRaised(s, k);
    // An active key outside the keypad (0, or a track above 21) leaves all raised.
    DrawKeyPressed(s, shown.shownKey);
  }
  if (d.CurrentTrack != shown.shownTrack || force == 1) {
    DrawNumeral(s, panel.mouse, kReadoutBackground, kTrackNumeral, d.CurrentTrack, 1);
    shown.shownTrack = d.CurrentTrack;
  }
  if (d.TrackMin != shown.shownMin) {
    DrawNumeral(s, panel.mouse, kReadoutBackground, kMinutesNumeral, d.TrackMin, 1);
    shown.shownMin = d.TrackMin;
  }
  if (d.TrackSec != shown.shownSec) {
    DrawNumeral(s, panel.mouse, kReadoutBackground, kSecondsNumeral, d.TrackSec, 1);
    // Once the position reaches the disc's last second the knob stays put.
    if (60 * int{d.DiscMin} + d.DiscSec < int{d.DiscLengthSec} - 1) {
      PointerHidden hide(panel.mouse);
      const int elapsed = 60 * int{d.TrackMin} + d.TrackSec;
      DrawKnobAtOffset(s, KnobOffset(elapsed, d.TrackLengthSecOf(d.CurrentTrack)));
    }
    shown.shownSec = d.TrackSec;
  }
  SpectrumStep(panel, 0);
}

}  // namespace kesp
