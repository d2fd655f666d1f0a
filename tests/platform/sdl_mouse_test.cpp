#include <gtest/gtest.h>

#include <array>

#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_mouse.h"

namespace kesp {
namespace {

// Mouse events of a real (dummy-driver) window reach the driver in panel
// pixels. Skipped where no window can be opened at all.
TEST(SdlMouseEvents, WindowEventsMoveAndPressInPanelPixels) {
  SdlDisplay display;
  if (!display.Open()) GTEST_SKIP() << "no video device for a window";
  SdlClock clock;
  SdlMouse mouse;
  SdlEventPump pump(clock, &mouse, &display);
  EXPECT_TRUE(mouse.Installed());
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  int wx = 0, wy = 0;
  // Find the window pixel of panel pixel (275, 230) at the window's scale.
  int px = -1, py = -1;
  for (wx = 0; wx < 4000 && px != 275; ++wx) display.WindowToPanel(wx, 0, px, py);
  --wx;
  for (wy = 0; wy < 4000 && py != 230; ++wy) display.WindowToPanel(wx, wy, px, py);
  --wy;
  ASSERT_EQ(px, 275);
  ASSERT_EQ(py, 230);

  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = wx;
  e.button.y = wy;
  pump.Handle(e);
  e.type = SDL_MOUSEBUTTONUP;
  pump.Handle(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = -50;  // off the window: the pointer stops at the edge
  e.motion.y = 100000;
  pump.Handle(e);

  Int33Regs r{5, 0, 0, 0};
  mouse.Interrupt33(r, {});
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 275);
  EXPECT_EQ(r.dx, 230);
  EXPECT_EQ(mouse.x(), 0);
  EXPECT_EQ(mouse.y(), 479);
}

// A window wider than the panel shows black bars beside it. A press there is
// on no control: it is not counted and does not move the pointer; a release
// there still ends a press made on the panel.
TEST(SdlMouseEvents, PressesOnTheLetterboxBarsAreIgnored) {
  SdlDisplay display;
  if (!display.Open()) GTEST_SKIP() << "no video device for a window";
  SDL_SetWindowSize(display.window(), 840, 480);
  SDL_Event shown{};
  shown.type = SDL_WINDOWEVENT;
  shown.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  shown.window.windowID = display.windowId();
  shown.window.data1 = 840;
  shown.window.data2 = 480;
  display.HandleWindowEvent(shown);
  int px = -1, py = -1;
  if (display.WindowToPanel(10, 240, px, py)) GTEST_SKIP() << "the window did not take the new size";
  ASSERT_TRUE(display.WindowToPanel(100, 240, px, py));
  ASSERT_EQ(px, 0) << "the panel stands centred, 100 pixels from the left";

  SdlClock clock;
  SdlMouse mouse;
  SdlEventPump pump(clock, &mouse, &display);
  const auto button = [&](Uint32 type, int wx, int wy) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = wx;
    e.button.y = wy;
    pump.Handle(e);
  };
  const auto move = [&](int wx, int wy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = wx;
    e.motion.y = wy;
    pump.Handle(e);
  };
  const auto leftHeld = [&] {
    Int33Regs r{3, 0, 0, 0};
    mouse.Interrupt33(r, {});
    return (r.bx & 1) != 0;
  };
  const auto presses = [&] {
    Int33Regs r{5, 0, 0, 0};
    mouse.Interrupt33(r, {});
    return std::array<int, 3>{r.bx, r.cx, r.dx};
  };

  move(400, 300);  // panel (300, 300)
  button(SDL_MOUSEBUTTONDOWN, 835, 2);  // above-right of the panel, on the bar
  button(SDL_MOUSEBUTTONUP, 835, 2);
  EXPECT_EQ(presses(), (std::array<int, 3>{0, 0, 0})) << "presses, last press position";
  EXPECT_EQ(mouse.x(), 300);
  EXPECT_EQ(mouse.y(), 300);
  button(SDL_MOUSEBUTTONDOWN, 20, 470);  // the left bar
  EXPECT_FALSE(leftHeld());

  // Pressed on the panel, released over the bar: the press counts and ends.
  button(SDL_MOUSEBUTTONDOWN, 739, 10);  // panel (639, 10)
  EXPECT_TRUE(leftHeld());
  move(800, 10);  // the pointer stops at the panel's edge
  button(SDL_MOUSEBUTTONUP, 800, 10);
  EXPECT_FALSE(leftHeld());
  EXPECT_EQ(presses(), (std::array<int, 3>{1, 639, 10}));
}

}  // namespace
}  // namespace kesp
