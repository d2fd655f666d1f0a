// The one-second timer event: a countdown in PC ticks that makes an event
// pending, delivered to its handler only where the system's code calls
// Deliver() (the top of every loop pass and inside the waits), never from the
// tick source and never inside another service call.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/service_result.h"

namespace kesp {

enum class TimerMode { kOff, kOn, kHeld };

class TimerEvent {
 public:
  explicit TimerEvent(const Clock& clock) : clock_(clock) {}

  // The interval of n seconds in ticks: 18 × n + n ÷ 5 rounded to nearest.
  static int64_t IntervalTicks(int seconds);

  // Sets the interval (1 to 86400 seconds) and the handler; the event is then
  // off. Any other interval is refused and changes nothing.
  [[nodiscard]] ServiceResult Setup(int seconds, std::function<void()> handler);

  // On: a countdown that was off starts afresh; one that was held goes on,
  // and an event that fell due while held is delivered at the next delivery
  // point. Off: counting stops and a pending event is dropped. Held: counting
  // goes on but nothing is delivered until the event is switched on again.
  void On();
  void Off();
  void Hold();

  // True when the event is on and pending: the next delivery point runs it.
  bool Due();

  // A delivery point: runs the handler once if the event is due. A call made
  // while the handler runs does nothing, so the handler is never re-entered;
  // an event that falls due meanwhile waits for the next delivery point.
  void Deliver();

  TimerMode mode() const { return mode_; }
  bool pending() const { return pending_; }
  int64_t countdown() const { return countdown_; }

 private:
  // Brings the countdown up to the clock: every tick since the last look
  // counts while the event is on or held.
  void Count();

  const Clock& clock_;
  std::function<void()> handler_;
  int64_t interval_ = 18;
  int64_t countdown_ = 18;
  int64_t lastTick_ = 0;
  TimerMode mode_ = TimerMode::kOff;
  bool pending_ = false;
  bool running_ = false;
};

}  // namespace kesp
