// The yardstick for kesp's start-up: the least an SDL program does to show
// a frame, a window of the panel's size cleared to one colour and presented.
// It draws the way kesp's window would on this display, through a GL
// renderer or straight into the window's surface, chosen by the same rule.
// It stays open until it is told to end (SIGTERM, or the window closed).
#include <SDL.h>

#include "platform/sdl/gl_choice.h"

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (!window) return 1;
  SDL_Renderer* renderer = nullptr;
  if (!kesp::ChooseGl(window).softwareGl) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) return 1;
    SDL_SetRenderDrawColor(renderer, 0, 170, 170, 255);
  } else {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  auto present = [&] {
    if (renderer) {
      SDL_RenderClear(renderer);
      SDL_RenderPresent(renderer);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 170, 170));
      SDL_UpdateWindowSurface(window);
    }
  };
  // A frame presented before the X server has mapped the window is lost, so
  // the frame goes out at once, again once the window shows or is exposed,
  // and again every 20 ms for the first second in case the window system
  // dropped those.
  present();
  const Uint32 start = SDL_GetTicks();
  SDL_Event e;
  for (;;) {
    const bool early = SDL_GetTicks() - start < 1000;
    const int got = early ? SDL_WaitEventTimeout(&e, 20) : SDL_WaitEvent(&e);
    if ((got && e.type == SDL_QUIT) || (!got && !early)) break;
    if (!got || (e.type == SDL_WINDOWEVENT &&
                 (e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_EXPOSED))) {
      present();
    }
  }
  SDL_Quit();
  return 0;
}
