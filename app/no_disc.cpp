#include "app/no_disc.h"

#include <cmath>

#include "app/actions.h"
#include "app/mode_window.h"
#include "controls/buttons.h"
#include "controls/commands.h"
#include "panel/draw_string.h"
#include "panel/front_panel.h"
#include "platform/waits.h"

namespace kesp {

namespace {

// The frames around the tray's opening, as the panel's first drawing made
// them, drawn again once the tray has closed.
void RedrawTrayFrames(Surface& s) {
  DrawString(s, "bm41,199 c3u63r401c8d63l401");
  DrawString(s, "bm47,183 c3u41r226c8d41l226");
  DrawString(s, "bm45, 193 c8 u52 r230 c3 d52 l230");
  DrawLine(s, At(48, 187), At(272, 187), 8);
  DrawLine(s, At(48, 186), At(272, 186), 3);
  DrawLine(s, At(48, 190), At(272, 190), 8);
  DrawLine(s, At(48, 189), At(272, 189), 3);
}

// The left edge of frame i's logical window: the largest whole number not
// above 1.5 i - 13.
int WindowLeft(int i) { return static_cast<int>(std::floor(1.5 * i - 13)); }

}  // namespace

void AnimateTray(Player& p) {
  Surface& s = p.surface;
  p.timer.Hold();
  p.mouse.HidePointer();
  // Each frame lasts until the time of day has moved on, about one tick. When
  // the window has been closed the frames are drawn without waiting.
  const auto frameWait = [&p] {
    WaitTimeOfDayStep(p.platform.clock, p.platform.pump, p.timer);
  };
  if (p.state.TrayOpen == 0) {
    for (int i = 0; i <= 12; ++i) {
      frameWait();
      SetLogicalWindow(s, WindowLeft(i), 0, 639 - i, 479 - 5 * i);
      const int a = 35 - i / 2;
      const int b = i + 264;
      FillBox(s, At(a, 142), At(b, 144), 8);
      FillBox(s, At(a, 145), At(b, 183), 0);
      DrawLine(s, At(a, 183), At(b, 183), 8);
      DrawLine(s, At(a, 145), At(b, 145), 3);
      DrawLine(s, At(b, 145), At(b, 183), 8);
      DrawLine(s, At(a, 145), At(a, 183), 3);
      PutBitmap(s, At(121, 149), p.state.TrayImage, BitmapAction::Pset);
    }
    ResetLogicalWindow(s);
    p.state.TrayOpen = 1;
  } else {
    for (int i = 12; i >= 0; --i) {
      frameWait();
      SetLogicalWindow(s, WindowLeft(i), 0, 628 - i, 479 - 5 * i);
      const int a = 34 - i / 2;
      const int b = i + 261;
      FillBox(s, At(31 - i / 2, 142), At(i + 262, 186), 0);
      DrawLine(s, At(a, 183), At(b, 183), 8);
      DrawLine(s, At(a, 142), At(b, 142), 3);
      DrawLine(s, At(b, 142), At(b, 183), 8);
      DrawLine(s, At(a, 142), At(a, 183), 3);
      PutBitmap(s, At(121, 145), p.state.TrayImage, BitmapAction::Pset);
    }
    ResetLogicalWindow(s);
    RedrawTrayFrames(s);
    p.state.TrayOpen = 0;
  }
  p.mouse.ShowPointer();
  // A second that passed during the animation is delivered once, now.
  p.timer.On();
}

Flow WaitForDisc(Player& p) {
  Surface& s = p.surface;
  PlayerState& st = p.state;
  {
    PointerHidden hide(p.mouse);
    if (p.lower.BarGridShown == 1 && st.SessionActive == 1) SpectrumStep(p.panel, 1);
    // OPEN in green segment letters across the readout.
    SetViewport(s, 285, 145, 435, 190, 1);
    DrawString(s, "bm330,158 c10 d8bd3d8bd2br2r5br2bu2u8bu3u8bu2bl2l5");
    DrawString(s, "bd13br15r5br2bu3u8bu2bl2l5bl2bd2d8bd3d8");
    DrawString(s, "br23bd2l5bl2bu2u8bu3u8bu2br2r5bd12l5");
    DrawString(s, "br12bd9u8bu3u8bu2br2r5br2bd2d8bd3d8");
    ResetViewport(s);
    // The keypad's place blank, with the 21 empty key places.
    SetViewport(s, 465, 135, 605, 199, 0, 0);
    ResetViewport(s);
    for (int x = 465; x <= 585; x += 20) {
      DrawBox(s, At(x, 135), At(x + 15, 151), 1);
      DrawBox(s, At(x, 159), At(x + 15, 175), 1);
      DrawBox(s, At(x, 183), At(x + 15, 199), 1);
    }
    RaiseAllButtons(s);
    ResetSlider(s);
    DrawContactBanner(s, p.mouse, p.images, p.lower);
  }
  AnimateTray(p);

  // Every command but Q is ignored, and so is every answer of the drive but 0.
  for (;;) {
    if (p.TopOfPass()) return QuitPlayer(p);
    st.Command = ReadCommand(p.panel, st.SessionActive, st.AlarmDue);
    if (st.Command == "Q") return QuitPlayer(p);
    if (p.cd.CdInit() == 0) break;
    p.Rest();
  }

  AnimateTray(p);
  {
    PointerHidden hide(p.mouse);
    SetViewport(s, 285, 145, 435, 190, 1);
    DrawLine(s, At(386, 167), At(386, 169), 10);
    DrawLine(s, At(386, 175), At(386, 177), 10);
    ResetReadout(s, p.mouse);
    ResetViewport(s);
    p.disc.BuildTrackTable(p.cd);
    // The change that brought this disc is now shown.
    p.cd.TakeMediaChanged();
    DrawKeypadKeys(p.panel, 1);
  }
  // The player is Stopped; the drive is not asked to stop or play.
  st.Playing = 0;
  st.SessionActive = 0;
  st.RepeatMode = 0;
  return Flow::kGoOn;
}

}  // namespace kesp
