/*
 * Maps SDL's button numbers to the driver's before handing presses and releases to the base class.
 */
#include "platform/sdl/sdl_mouse.h"

#include <SDL.h>

namespace kesp {

namespace {

int DriverButton(int sdlButton) {
  if (sdlButton == SDL_BUTTON_LEFT) return 0;
  if (sdlButton == SDL_BUTTON_RIGHT) return 1;
  // The middle button (SDL's 2) still reaches Press and Release, as -1.
  return -1;
}

}  // namespace

bool SdlMouse::Installed() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void SdlMouse::PressSdlButton(int sdlButton) { Press(DriverButton(sdlButton)); }

void SdlMouse::ReleaseSdlButton(int sdlButton) { Release(DriverButton(sdlButton)); }

}  // namespace kesp
