// The real program's event pump and keyboard: SDL's events become the
// keyboard poll's keys, the mouse driver's movements and presses, and a
// request to quit (the window's close button, SIGINT and SIGTERM, which SDL
// turns into a quit event).
#pragma once

#include <SDL.h>

#include "platform/event_pump.h"
#include "platform/key_queue.h"
#include "platform/keyboard.h"
#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_keyboard.h"

namespace kesp {

class SdlDisplay;
class SdlMouse;

class SdlEventPump : public EventPump, public Keyboard {
 public:
  // `mouse` and `display` may be null: no mouse events are taken then, and
  // window events wait for the display. Starts SDL's event subsystem, which
  // also catches SIGINT and SIGTERM.
  SdlEventPump(const SdlClock& clock, SdlMouse* mouse, SdlDisplay* display);
  ~SdlEventPump() override;
  SdlEventPump(const SdlEventPump&) = delete;
  SdlEventPump& operator=(const SdlEventPump&) = delete;

  // The window opened or closed; mouse positions are mapped through it.
  void SetDisplay(SdlDisplay* display);

  void Pump() override;
  void WaitForTickOrInput() override;
  void WaitForTick() override;
  bool QuitRequested() const override { return quit_; }

  std::string Poll() override;
  bool KeyWaiting() override;

  // Takes one SDL event in; exposed so that tests can hand in events. True
  // when it was input (a key, text, the mouse, a window change or a quit);
  // SDL's own housekeeping events are not. A Right Alt letter becomes a key
  // once its text has come or Pump has taken every waiting event.
  bool Handle(const SDL_Event& event);

 private:
  // Waits for the next tick; with `forInput`, also returns at the first input.
  void WaitTick(bool forInput);

  const SdlClock& clock_;
  SdlMouse* mouse_;
  SdlDisplay* display_;
  KeyQueue keys_;
  SdlKeyTranslator translator_;
  bool quit_ = false;
  bool subsystem_ = false;
  uint64_t lastPumpMs_ = UINT64_MAX;  // SDL_GetTicks64() at the last pump of the window system
};

}  // namespace kesp
