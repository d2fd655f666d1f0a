// The X11 id of an SDL window, for tools that capture windows by id. Apart
// from the test because Xlib's headers define names (None, Status) that clash
// with ordinary C++ code.
#pragma once

struct SDL_Window;

namespace kesp {

// 0 when the window is not an X11 window.
unsigned long X11WindowOf(SDL_Window* window);

}  // namespace kesp
