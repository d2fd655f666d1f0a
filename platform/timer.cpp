#include "platform/timer.h"

#include <utility>

namespace kesp {

int64_t TimerEvent::IntervalTicks(int seconds) {
  // n ÷ 5 rounded to nearest: remainders 3 and 4 round up.
  return 18 * static_cast<int64_t>(seconds) + (seconds + 2) / 5;
}

ServiceResult TimerEvent::Setup(int seconds, std::function<void()> handler) {
  if (seconds <= 0 || seconds > 86400) return ServiceResult::kIllegalFunctionCall;
  handler_ = std::move(handler);
  interval_ = IntervalTicks(seconds);
  countdown_ = interval_;
  mode_ = TimerMode::kOff;
  pending_ = false;
  lastTick_ = clock_.NowTicks();
  return ServiceResult::kOk;
}

void TimerEvent::Count() {
  const int64_t now = clock_.NowTicks();
  const int64_t elapsed = now - lastTick_;
  lastTick_ = now;
  if (mode_ == TimerMode::kOff || elapsed <= 0) return;
  if (elapsed < countdown_) {
    countdown_ -= elapsed;
    return;
  }
  // The countdown ran out at least once; it reloads with the full interval
  // each time, and however often it ran out, one event is pending.
  pending_ = true;
  countdown_ = interval_ - (elapsed - countdown_) % interval_;
}

void TimerEvent::On() {
  Count();
  if (mode_ == TimerMode::kOff) countdown_ = interval_;
  mode_ = TimerMode::kOn;
}

void TimerEvent::Off() {
  Count();
  mode_ = TimerMode::kOff;
  pending_ = false;
}

void TimerEvent::Hold() {
  Count();
  if (mode_ == TimerMode::kOff) countdown_ = interval_;
  mode_ = TimerMode::kHeld;
}

bool TimerEvent::Due() {
  Count();
  return mode_ == TimerMode::kOn && pending_;
}

void TimerEvent::Deliver() {
  if (running_ || !Due()) return;
  pending_ = false;
  running_ = true;
  if (handler_) handler_();
  running_ = false;
}

}  // namespace kesp
