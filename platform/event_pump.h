// The event pump: where the player takes its input from the host and where it
// rests between two passes of a loop.
#pragma once

#include <functional>
#include <utility>

namespace kesp {

class EventPump {
 public:
  virtual ~EventPump() = default;

  // Called at the start of every wait below, before the pump rests: the
  // program shows its finished frame there, so the window shows every state
  // the program waits in and never one half drawn.
  void SetBeforeWait(std::function<void()> beforeWait) { beforeWait_ = std::move(beforeWait); }

  // Moves every input event that has arrived into the keyboard queue and the
  // mouse driver, and notes a request to quit. Returns at once.
  virtual void Pump() = 0;

  // Waits until the next PC tick or the next input event, whichever comes
  // first, and takes the input in as Pump does. Returns at once when input is
  // already waiting or a quit has been requested.
  virtual void WaitForTickOrInput() = 0;

  // Waits until the next PC tick, taking input in as Pump does but not
  // returning for it: the waits of the animations, which run while keys may
  // be waiting for the next command read. Returns at once when a quit has
  // been requested.
  virtual void WaitForTick() = 0;

  // True from the moment the window was closed or the program was asked to
  // end (SIGINT, SIGTERM); it stays true.
  virtual bool QuitRequested() const = 0;

 protected:
  void BeforeWait() {
    if (beforeWait_) beforeWait_();
  }

 private:
  std::function<void()> beforeWait_;
};

}  // namespace kesp
