// The scripted binding's event pump: the script places its input directly, so
// resting between passes is letting virtual time run to the next tick.
#pragma once

#include "platform/event_pump.h"
#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_keyboard.h"

namespace kesp {

class ScriptedEventPump : public EventPump {
 public:
  ScriptedEventPump(ScriptedClock& clock, ScriptedKeyboard& keyboard)
      : clock_(clock), keyboard_(keyboard) {}

  void Pump() override {}
  void WaitForTickOrInput() override;
  void WaitForTick() override;
  bool QuitRequested() const override { return quit_; }

  // The script is used up or asks to close the window.
  void RequestQuit() { quit_ = true; }

 private:
  ScriptedClock& clock_;
  ScriptedKeyboard& keyboard_;
  bool quit_ = false;
};

}  // namespace kesp
