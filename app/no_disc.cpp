#include "app/no_disc.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "controls/buttons.h"
#include "controls/commands.h"
#include "panel/draw_string.h"
#include "panel/front_panel.h"
#include "panel/panel_parts.h"
#include "panel/places.h"
#include "platform/waits.h"

namespace kesp {

namespace {

// The left edge of frame i's logical window: the largest whole number not
// above 1.5 i - 13.
int WindowLeft(int i) { return static_cast<int>(std::floor(1.5 * i - 13)); }

// The tray's sunken edge in one frame of its animation, columns a to b and
// rows top to bottom: dark below and on the right, light above and on the
// left, drawn in that order.
void DrawTrayEdge(Surface& s, int a, int top, int b, int bottom) {
  DrawLine(s, At(a, bottom), At(b, bottom), 8);
  DrawLine(s, At(a, top), At(b, top), 3);
  DrawLine(s, At(b, top), At(b, bottom), 8);
  DrawLine(s, At(a, top), At(a, bottom), 3);
}

// The tray opening, frame i = 0 to 12. Each frame lasts until the time of
// day has moved on, about one tick; once the window has been closed the
// frames are drawn without waiting.
void OpenTray(Player& p) {
  Surface& s = p.surface;
  for (int i = 0; i <= 12; ++i) {
    WaitTimeOfDayStep(p.platform.clock, p.platform.pump, p.timer);
    SetLogicalWindow(s, WindowLeft(i), 0, 639 - i, 479 - 5 * i);
    const int a = 35 - i / 2;
    const int b = i + 264;
    FillBox(s, At(a, 142), At(b, 144), 8);
    FillBox(s, At(a, 145), At(b, 183), 0);
    DrawTrayEdge(s, a, 145, b, 183);
    // The tray image holds its area exactly; a put that failed would only
    // leave this frame without the tray's face.
    (void)PutBitmap(s, At(121, 149), p.state.TrayImage, BitmapAction::Pset);
  }
  ResetLogicalWindow(s);
}

// The tray closing, frame i = 12 down to 0, then the frames around the
// tray's opening as the panel's first drawing made them.
void CloseTray(Player& p) {
  Surface& s = p.surface;
  for (int i = 12; i >= 0; --i) {
    WaitTimeOfDayStep(p.platform.clock, p.platform.pump, p.timer);
    SetLogicalWindow(s, WindowLeft(i), 0, 628 - i, 479 - 5 * i);
    const int a = 34 - i / 2;
    const int b = i + 261;
    FillBox(s, At(31 - i / 2, 142), At(i + 262, 186), 0);
    DrawTrayEdge(s, a, 142, b, 183);
    (void)PutBitmap(s, At(121, 145), p.state.TrayImage, BitmapAction::Pset);
  }
  ResetLogicalWindow(s);
  DrawMainFrame(s);
  DrawTrayFrames(s);
}

}  // namespace

void AnimateTray(Player& p) {
  p.timer.Hold();
  {
    PointerHidden hide(p.mouse);
    if (p.state.TrayOpen == 0) {
      OpenTray(p);
      p.state.TrayOpen = 1;
    } else {
      CloseTray(p);
      p.state.TrayOpen = 0;
    }
  }
  // A second that passed during the animation is delivered once, now.
  p.timer.On();
}

Flow WaitForDisc(Player& p) {
  Surface& s = p.surface;
  PlayerState& st = p.state;
  std::vector<uint16_t> trayReach(PlanarBitmapWords(kTrayReach.Width(), kTrayReach.Height()));
  {
    PointerHidden hide(p.mouse);
    // The storage holds the area exactly and the area lies on the surface.
    (void)CaptureBitmap(s, kTrayReach, trayReach);
    if (p.lower.BarGridShown == 1 && st.SessionActive == 1) SpectrumStep(p.panel, 1);
    // OPEN in green segment letters across the readout.
    SetViewport(s, kReadout, 1);
    DrawString(s, "bm330,158 c10 d8bd3d8bd2br2r5br2bu2u8bu3u8bu2bl2l5");
    DrawString(s, "bd13br15r5br2bu3u8bu2bl2l5bl2bd2d8bd3d8");
    DrawString(s, "br23bd2l5bl2bu2u8bu3u8bu2br2r5bd12l5");
    DrawString(s, "br12bd9u8bu3u8bu2br2r5br2bd2d8bd3d8");
    ResetViewport(s);
    // The keypad's place blank, with the 21 empty key places.
    BlankKeypad(s);
    RaiseAllButtons(s);
    ResetSlider(s);
    DrawContactBanner(s, p.mouse, p.images, p.lower);
  }
  AnimateTray(p);

  // Every command but Q is ignored, and so is every answer of the drive but 0.
  for (;;) {
    if (p.TopOfPass()) return Flow::kQuit;
    st.Command = ReadCommand(p.panel, st.SessionActive, st.AlarmDue);
    if (st.Command == "Q") return Flow::kQuit;
    if (p.cd.CdInit() == 0) break;
    p.Rest();
  }

  AnimateTray(p);
  {
    PointerHidden hide(p.mouse);
    SetViewport(s, kReadout, 1);
    DrawReadoutColon(s);
    ResetReadout(s, p.mouse);
    ResetViewport(s);
    p.disc.BuildTrackTable(p.cd);
    // The change that brought this disc is now shown.
    p.cd.TakeMediaChanged();
    ++st.DiscsRead;
    DrawKeypadKeys(p.panel, 1);
    // What the tray's frames covered outside the readout and the keypad, as
    // it was before the tray opened. The put cannot fail on its own capture.
    (void)PutBitmap(s, TopLeft(kTrayReach), trayReach, BitmapAction::Pset);
  }
  // The player is Stopped; the drive is not asked to stop or play.
  st.Playing = 0;
  st.SessionActive = 0;
  st.RepeatMode = 0;
  return Flow::kGoOn;
}

}  // namespace kesp
