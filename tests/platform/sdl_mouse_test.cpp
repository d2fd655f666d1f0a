#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kesp
