#include "platform/sdl/sdl_events.h"

#include <chrono>

#include "platform/sdl/sdl_display.h"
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
      translator_.KeyDown(e.key.keysym, keys_);
      break;
    case SDL_TEXTINPUT:
      translator_.Text(e.text.text, keys_);
      break;
    case SDL_MOUSEMOTION: {
      if (mouse_ == nullptr || display_ == nullptr) break;
      int px = 0, py = 0;
      // Outside the panel (on the letterbox) the pointer stops at the
      // panel's edge, as the driver clips it to the screen; a drag that
      // leaves the panel keeps its knob at the end.
      display_->WindowToPanel(e.motion.x, e.motion.y, px, py);
      mouse_->MoveTo(px, py);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (mouse_ == nullptr || display_ == nullptr) break;
      int px = 0, py = 0;
      const bool onPanel = display_->WindowToPanel(e.button.x, e.button.y, px, py);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        // A press on the letterbox bars is on no control: clamped to the
        // panel's edge it would work whatever lies there. It is not counted
        // and the pointer stays where it was.
        if (!onPanel) break;
        mouse_->MoveTo(px, py);
        mouse_->PressSdlButton(e.button.button);
      } else {
        // A release always counts, so that a press on the panel never stays
        // held when the button comes up over the bars.
        if (onPanel) mouse_->MoveTo(px, py);
        mouse_->ReleaseSdlButton(e.button.button);
      }
      break;
    }
    default:
      return false;
  }
  return true;
}

void SdlEventPump::Pump() {
  if (!subsystem_) return;
  // A pass asks for input a dozen times or more (every command reader looks
  // at the keys); each pump asks the window system with a system call. Within
  // one millisecond the events already taken are enough, so a pass costs one
  // or two calls and input still comes within a millisecond.
  const uint64_t now = SDL_GetTicks64();
  if (now != lastPumpMs_) {
    lastPumpMs_ = now;
    SDL_PumpEvents();
  }
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
  translator_.Settle(keys_);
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
