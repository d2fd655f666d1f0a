#include "platform/sdl/sdl_events.h"

#include <chrono>

#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_keyboard.h"
#include "platform/sdl/sdl_mouse.h"

namespace kesp {

SdlEventPump::SdlEventPump(const SdlClock& clock, SdlMouse* mouse, SdlDisplay* display)
    : clock_(clock), mouse_(mouse), display_(display) {
  subsystem_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  if (display_ != nullptr) SDL_StartTextInput();
}

SdlEventPump::~SdlEventPump() {
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void SdlEventPump::SetDisplay(SdlDisplay* display) {
  display_ = display;
  // Text events carry the shifted characters as the layout gives them.
  if (display_ != nullptr) SDL_StartTextInput();
}

bool SdlEventPump::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      if (display_ != nullptr) display_->HandleWindowEvent(e);
      break;
    case SDL_KEYDOWN:
      textMod_ = e.key.keysym.mod;
      keys_.Push(KeyFromSdlKeyDown(e.key.keysym.sym, e.key.keysym.mod));
      break;
    case SDL_TEXTINPUT:
      // The text of a key press follows its key event and is judged by the
      // modifiers of that press, not by the modifiers as they stand when the
      // queue is read: Alt may be up by then, and Alt+Z would also type "z".
      for (char c : KeysFromSdlText(e.text.text, textMod_)) keys_.Push(std::string(1, c));
      textMod_ = KMOD_NONE;
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (mouse_ == nullptr || display_ == nullptr) break;
      const int wx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      const int wy = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      int px = 0, py = 0;
      // Outside the panel (on the letterbox) the pointer stops at the
      // panel's edge, as the driver clips it to the screen.
      display_->WindowToPanel(wx, wy, px, py);
      mouse_->MoveTo(px, py);
      if (e.type == SDL_MOUSEBUTTONDOWN) mouse_->PressSdlButton(e.button.button);
      if (e.type == SDL_MOUSEBUTTONUP) mouse_->ReleaseSdlButton(e.button.button);
      break;
    }
    default:
      return false;
  }
  return true;
}

void SdlEventPump::Pump() {
  if (!subsystem_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
}

void SdlEventPump::WaitForTickOrInput() { WaitTick(true); }

void SdlEventPump::WaitForTick() { WaitTick(false); }

void SdlEventPump::WaitTick(bool forInput) {
  BeforeWait();
  Pump();
  if (quit_ || (forInput && !keys_.Empty())) return;
  const int64_t nextTick = (clock_.NowTicks() + 1) * kUnitsPerTick;
  while (clock_.NowUnits() < nextTick) {
    // Rounded up to whole milliseconds, so the wait never ends before the tick.
    const int ms = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(clock_.TimeUntil(nextTick)).count());
    if (!subsystem_) {
      SDL_Delay(static_cast<Uint32>(ms));
      continue;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms) && Handle(e)) {
      Pump();
      if (forInput || quit_) return;
    }
  }
}

std::string SdlEventPump::Poll() {
  Pump();
  return keys_.Pop();
}

bool SdlEventPump::KeyWaiting() {
  Pump();
  return !keys_.Empty();
}

}  // namespace kesp
