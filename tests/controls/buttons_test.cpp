// The drawn states of buttons, keys, labels and the slider knob, and the
// track display refresh, on a panel-like background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/buttons.h"
#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "tests/controls/panel_rig.h"
#include "tests/golden/golden.h"

namespace kesp {
namespace {

enum class Look { Flat, Raised, Pressed, Other };

class ButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rig.cd.CdInit(), 0);
    rig.disc.BuildTrackTable(rig.cd);
    rig.DrawPanelBackground();
    ShowBarGrid(rig.surface, rig.mouse, rig.lower);
  }

  // How key k's bevel looks, judged by its left and right edges halfway up.
  Look KeyLook(int key) const {
    const Rect frame = KeyFrame(key);
    const int y = frame.y2 - 8;
    const int left = rig.surface.Pixel(frame.x1, y), right = rig.surface.Pixel(frame.x2, y);
    if (left == 1 && right == 1) return Look::Flat;
    if (left == 3 && right == 8) return Look::Raised;
    if (left == 8 && right == 3) return Look::Pressed;
    return Look::Other;
  }
  std::vector<Look> KeyLooks() const {
    std::vector<Look> out;
    for (int k = 1; k <= 21; ++k) out.push_back(KeyLook(k));
    return out;
  }
  // True when key k's inside shows red label strokes.
  bool LabelRed(int key) const {
    const Rect frame = KeyFrame(key);
    for (int y = frame.y1 + 1; y < frame.y2; ++y)
      for (int px = frame.x1 + 1; px < frame.x2; ++px)
        if (rig.surface.Pixel(px, y) == 4) return true;
    return false;
  }
  // The x of the knob's apex: its only pixel on the groove's top row.
  int KnobApex() const {
    int apex = -1;
    for (int x = kSliderInside.x1; x <= kSliderInside.x2; ++x) {
      if (rig.surface.Pixel(x, kSliderInside.y1) != 7) {
        if (apex != -1) return -2;  // more than one pixel: no knob shape
        apex = x;
      }
    }
    return apex;
  }
  void SetPosition(int track, int min, int sec) {
    rig.disc.CurrentTrack = static_cast<int16_t>(track);
    rig.disc.TrackMin = static_cast<int16_t>(min);
    rig.disc.TrackSec = static_cast<int16_t>(sec);
  }

  // Twelve tracks; 1 and 5 of 200 seconds, 2 of 174 and 3 of 300.
  drive::DriveEngine engine{drive::MakeToneDisc({200, 174, 300, 10, 200, 10, 10, 10, 10, 10, 10, 10}).value()};
  drive::EngineMultiplex mux{engine};
  testing::PanelRig rig{mux};
};

std::vector<Look> Looks(int raised, int pressed = 0) {
  std::vector<Look> out;
  for (int k = 1; k <= 21; ++k) {
    out.push_back(k == pressed ? Look::Pressed : k <= raised ? Look::Raised : Look::Flat);
  }
  return out;
}

TEST_F(ButtonsTest, ButtonRowRaisedAndPressed) {
  RaiseAllButtons(rig.surface);
  DrawButtonPressed(rig.surface, kPlayButtonX);
  DrawButtonPressed(rig.surface, kRepeatButtonX);
  for (int x : {kStopButtonX, kPauseButtonX, kRandomButtonX, kProgramButtonX}) {
    EXPECT_EQ(rig.surface.Pixel(x, 230), 3) << x;       // left edge light
    EXPECT_EQ(rig.surface.Pixel(x + 20, 219), 3) << x;  // top edge light
    EXPECT_EQ(rig.surface.Pixel(x + 45, 230), 8) << x;  // right edge dark
    EXPECT_EQ(rig.surface.Pixel(x + 20, 241), 8) << x;  // bottom edge dark
  }
  for (int x : {kPlayButtonX, kRepeatButtonX}) {
    EXPECT_EQ(rig.surface.Pixel(x, 230), 8) << x;
    EXPECT_EQ(rig.surface.Pixel(x + 20, 219), 8) << x;
    EXPECT_EQ(rig.surface.Pixel(x + 45, 230), 3) << x;
    EXPECT_EQ(rig.surface.Pixel(x + 20, 241), 3) << x;
  }
  DrawKnobCentredOn(rig.surface, 550);
  testing::ExpectMatchesGolden(rig.surface);
}

TEST_F(ButtonsTest, KeypadFollowsTheNumberOfTracksAndLabelsTurnGreyAgain) {
  const struct {
    int lastTrack;
    int shown;
  } cases[] = {{7, 7}, {8, 8}, {25, 21}, {12, 12}, {0, 0}};
  for (const auto& c : cases) {
    rig.DrawPanelBackground();
    rig.disc.LastTrack = static_cast<int16_t>(c.lastTrack);
    DrawKeypadKeys(rig.panel, 1);
    EXPECT_EQ(KeyLooks(), Looks(c.shown)) << "LastTrack " << c.lastTrack;
    for (int k = 1; k <= 21; ++k) EXPECT_EQ(LabelRed(k), k <= c.shown) << "key " << k;
  }
  // A disc of 12 tracks followed by one of 7: the labels of 8 to 12 go grey,
  // which on the cabinet's grey leaves no red at all.
  rig.disc.LastTrack = 12;
  DrawKeypadLabels(rig.panel);
  rig.disc.LastTrack = 7;
  DrawKeypadLabels(rig.panel);
  for (int k = 1; k <= 21; ++k) EXPECT_EQ(LabelRed(k), k <= 7) << "key " << k;
  EXPECT_EQ(rig.surface.state.colour, 4);
  EXPECT_EQ(rig.driver.showCount(), 0) << "every hide was matched by a show";
}

TEST_F(ButtonsTest, DrawKeypadKeysWithoutLabelsLeavesThemAsTheyWere) {
  rig.disc.LastTrack = 12;
  DrawKeypadKeys(rig.panel, 0);
  EXPECT_EQ(KeyLooks(), Looks(12));
  for (int k = 1; k <= 21; ++k) EXPECT_FALSE(LabelRed(k)) << k;
}

TEST_F(ButtonsTest, KeypadTwelveTracksTrackFivePlaying) {
  rig.disc.LastTrack = 12;
  rig.disc.DiscLengthSec = 1000;
  DrawKeypadKeys(rig.panel, 1);
  SetPosition(5, 1, 23);
  RefreshTrackDisplay(rig.panel, 5, 12, 0);
  EXPECT_EQ(KeyLooks(), Looks(12, 5));
  EXPECT_EQ(KnobApex(), 506 + 36);  // 87 × 83 ÷ 200 = 36.1
  EXPECT_EQ(rig.trackDisplay.shownKey, 5);
  EXPECT_EQ(rig.trackDisplay.shownTrack, 5);
  EXPECT_EQ(rig.trackDisplay.shownMin, 1);
  EXPECT_EQ(rig.trackDisplay.shownSec, 23);
  EXPECT_EQ(rig.driver.showCount(), 0);
  testing::ExpectMatchesGolden(rig.surface);
}

TEST_F(ButtonsTest, RefreshRedrawsTheKeypadOnlyWhenTheKeyChangesOrIsForced) {
  SetPosition(3, 0, 10);
  RefreshTrackDisplay(rig.panel, 3, 25, 0);
  EXPECT_EQ(KeyLooks(), Looks(21, 3));
  RefreshTrackDisplay(rig.panel, 4, 25, 0);
  EXPECT_EQ(KeyLooks(), Looks(21, 4)) << "key 3 is raised again";

  // The same key without force draws nothing on the keypad.
  const Rect keypad = kKeypadImageArea;
  FillBox(rig.surface, keypad, 0);
  RefreshTrackDisplay(rig.panel, 4, 25, 0);
  for (int y = keypad.y1; y <= keypad.y2; ++y)
    for (int x = keypad.x1; x <= keypad.x2; ++x) ASSERT_EQ(rig.surface.Pixel(x, y), 0) << x << "," << y;

  // Forced, it is drawn again, also for the same key.
  RefreshTrackDisplay(rig.panel, 4, 25, 1);
  EXPECT_EQ(KeyLooks(), Looks(21, 4));

  // A key outside the keypad leaves every key raised.
  RefreshTrackDisplay(rig.panel, 22, 25, 1);
  EXPECT_EQ(KeyLooks(), Looks(21));
  EXPECT_EQ(rig.trackDisplay.shownKey, 22);

  // While a programme plays, only its entries' slots are raised.
  rig.DrawPanelBackground();
  RefreshTrackDisplay(rig.panel, 2, 3, 1);
  EXPECT_EQ(KeyLooks(), Looks(3, 2));
}

TEST_F(ButtonsTest, ReadoutsRedrawOnlyWhatChanged) {
  SetPosition(2, 0, 10);
  RefreshTrackDisplay(rig.panel, 2, 12, 0);
  // Blank the window; a call with nothing changed leaves it blank.
  const Rect window = kModeWindowInside;
  FillBox(rig.surface, window, 1);
  RefreshTrackDisplay(rig.panel, 2, 12, 0);
  for (int y = window.y1; y <= window.y2; ++y)
    for (int x = window.x1; x <= window.x2; ++x) ASSERT_EQ(rig.surface.Pixel(x, y), 1) << x << "," << y;

  // Only the seconds changed: only their cell (x 389-412) is drawn.
  SetPosition(2, 0, 11);
  RefreshTrackDisplay(rig.panel, 2, 12, 0);
  int outside = 0, inside = 0;
  for (int y = 142; y <= 192; ++y)
    for (int x = 283; x <= 436; ++x)
      if (rig.surface.Pixel(x, y) == 10) ++(x >= 389 && x <= 412 ? inside : outside);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);

  // Force redraws the track number although it has not changed.
  RefreshTrackDisplay(rig.panel, 2, 12, 1);
  int track = 0;
  for (int y = 160; y <= 182; ++y)
    for (int x = 324; x <= 351; ++x) track += rig.surface.Pixel(x, y) == 10;
  EXPECT_GT(track, 0);
}

TEST_F(ButtonsTest, KnobFollowsTheElapsedTimeInsideTheGroove) {
  rig.disc.DiscLengthSec = 1000;
  rig.disc.TrackLengthSec[20] = 100;  // an entry beyond the disc's last track
  const struct {
    int track, min, sec;
    int apex;
    const char* why;
  } cases[] = {
      {3, 0, 0, 506, "elapsed 0"},
      {3, 5, 0, 593, "elapsed equal to the length (300 s)"},
      {2, 0, 1, 506, "174-second track at 1 s: 0.5 rounds to even, 0"},
      {2, 0, 3, 508, "174-second track at 3 s: 1.5 rounds to even, 2"},
      {1, 1, 40, 506 + 44, "200-second track at 100 s: 43.5 rounds to 44"},
      {0, 0, 30, 506, "no track (failed position read): length 0, the start"},
      {150, 0, 30, 506, "a track number the table has no entry for: the start"},
      {20, 2, 30, 593, "past the end of the track: the end of the groove"},
  };
  for (const auto& c : cases) {
    SetPosition(c.track, c.min, c.sec);
    rig.trackDisplay.shownSec = -1;  // the seconds always differ
    RefreshTrackDisplay(rig.panel, static_cast<int16_t>(c.track), 12, 0);
    EXPECT_EQ(KnobApex(), c.apex) << c.why;
  }

  // At the disc's last second the knob is left where it was.
  SetPosition(3, 2, 0);
  rig.disc.DiscMin = 16;
  rig.disc.DiscSec = 39;  // 999 = DiscLengthSec - 1
  rig.trackDisplay.shownSec = -1;
  RefreshTrackDisplay(rig.panel, 3, 12, 0);
  EXPECT_EQ(KnobApex(), 593);
  EXPECT_EQ(rig.trackDisplay.shownSec, 0);
}

TEST_F(ButtonsTest, KnobCentredOnAClickEqualsTheKnobAtItsOffset) {
  DrawKnobCentredOn(rig.surface, 550);
  std::vector<uint8_t> centred;
  for (int y = kSliderInside.y1; y <= kSliderInside.y2; ++y)
    for (int x = kSliderInside.x1; x <= kSliderInside.x2; ++x) centred.push_back(rig.surface.Pixel(x, y));
  DrawKnobAtOffset(rig.surface, 44);
  std::vector<uint8_t> offset;
  for (int y = kSliderInside.y1; y <= kSliderInside.y2; ++y)
    for (int x = kSliderInside.x1; x <= kSliderInside.x2; ++x) offset.push_back(rig.surface.Pixel(x, y));
  EXPECT_EQ(centred, offset);
  EXPECT_EQ(KnobApex(), 550);
  // Five pixels wide at its base, white on the left, black on the right.
  EXPECT_EQ(rig.surface.Pixel(548, 232), 3);
  EXPECT_EQ(rig.surface.Pixel(552, 232), 11);
  EXPECT_EQ(rig.surface.Pixel(547, 238), 7);
  EXPECT_EQ(rig.surface.Pixel(553, 238), 7);

  // The start knob has its right side dark grey.
  ClearKnobGroove(rig.surface);
  DrawKnobAtStart(rig.surface);
  EXPECT_EQ(KnobApex(), 506);
  EXPECT_EQ(rig.surface.Pixel(504, 232), 3);
  EXPECT_EQ(rig.surface.Pixel(508, 232), 8);
}

}  // namespace
}  // namespace kesp
