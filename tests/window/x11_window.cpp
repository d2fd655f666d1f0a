/*
 * Asks SDL for the native handle, with the version filled in first, and gives 0 for null, failure
 * or another subsystem.
 */
#include "tests/window/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace kesp {

unsigned long X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace kesp
