// Everything the controls work with, on the scripted binding: a surface in
// mode 12 with the panel's palette, a mouse that is there, the keyboard, a
// virtual clock with its event pump and timer, and the CD layer over the
// drive the test hands in (the in-process engine or a scripted drive).
#pragma once

#include <memory>

#include "cd/audio.h"
#include "cd/disc_table.h"
#include "controls/panel_context.h"
#include "mouse/mouse.h"
#include "panel/clock_face.h"
#include "panel/draw_string.h"
#include "panel/level_bars.h"
#include "panel/panel_parts.h"
#include "panel/places.h"
#include "panel/surface.h"
#include "platform/multiplex.h"
#include "platform/random.h"
#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_event_pump.h"
#include "platform/script/scripted_keyboard.h"
#include "platform/script/scripted_mouse.h"
#include "platform/timer.h"

namespace kesp::testing {

struct PanelRig {
  explicit PanelRig(Multiplex& multiplex) : cd(multiplex) {
    SetMode(surface, 12);
    // The panel's five palette changes.
    SetPalette(surface, 11, 0);
    SetPalette(surface, 15, 15423);
    SetPalette(surface, 0, 42 * 65536 + 42 * 256 + 42);
    SetPalette(surface, 3, 63 * 65536 + 63 * 256 + 63);
    SetPalette(surface, 1, 35 * 65536 + 35 * 256 + 35);
    // As at the panel's start: the first request decides that the mouse is
    // there, the reset and the placing follow, then the pointer is shown.
    mouse.HidePointer();
    MouseRegs reset{kMouseReset, 0, 0, 0};
    mouse.MouseCall(reset);
    MouseRegs place{kMouseSetPosition, 0, 330, 260};
    mouse.MouseCall(place);
    mouse.ShowPointer();
  }

  // The parts of the panel's first drawing that the controls draw over: the
  // cabinet front, the mode window, the button frames and bevels, the slider
  // with its knob at the start, and the 21 flat key frames.
  void DrawPanelBackground() {
    FillBox(surface, At(0, 0), At(639, 479), 11);
    FillBox(surface, At(20, 120), At(620, 250), 7);
    DrawString(surface, "bm20, 250 c3 u130 r600 c8 d130 l600");
    DrawString(surface, "bm282, 193 c8 u52 r155 c3 d52 l155");
    FillBox(surface, kModeWindowInside, 1);
    DrawString(surface, "bm502,241 c8u22r95c3d22l95");
    for (int x = 504; x <= 592; x += 8) {
      DrawLine(surface, At(x, 220), At(x, 223), 3);
      DrawLine(surface, At(x + 2, 220), At(x + 2, 224), 11);
    }
    for (int x = 150; x <= 450; x += 50) DrawBox(surface, At(x, 217), At(x + 49, 243), 8);
    DrawBox(surface, At(500, 217), At(601, 243), 8);
    for (int x = 152; x <= 452; x += 50) {
      DrawString(surface, "bm" + std::to_string(x) + ",241 c3 u22 r45 c8 d22 l45");
    }
    ResetSlider(surface);
    DrawEmptyKeyFrames(surface);
  }

  std::unique_ptr<Surface> owned = std::make_unique<Surface>();
  Surface& surface = *owned;
  ScriptedMouse driver{true};
  Mouse mouse{&driver};
  CdAudio cd;
  DiscTable disc;
  ScriptedKeyboard keyboard;
  ScriptedClock clock;
  ScriptedEventPump pump{clock, keyboard};
  TimerEvent timer{clock};
  RandomState random;
  LowerDisplayState lower;
  TrackDisplayState trackDisplay;
  SpectrumState spectrum;
  PanelContext panel{surface, mouse, cd,     disc,  keyboard,     pump,
                     clock,   timer, random, lower, trackDisplay, spectrum};
};

}  // namespace kesp::testing
