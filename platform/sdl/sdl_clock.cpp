/*
 * Counts units on the monotonic clock from construction and derives the time of day from the same
 * count. UnitsAt and MomentOf convert between units and moments, and the waiting and time-of-day
 * methods build on them.
 */
#include "platform/sdl/sdl_clock.h"

#include <ctime>
#include <thread>

namespace kesp {

int64_t SdlClock::UnitsAt(std::chrono::steady_clock::time_point moment) const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(moment - start_).count();
  // Exact in double for any run shorter than a few hundred years.
  return static_cast<int64_t>(static_cast<double>(ns) * kUnitsPerSecond / 1e9);
}

int64_t SdlClock::NowUnits() const { return UnitsAt(std::chrono::steady_clock::now()); }

std::chrono::steady_clock::time_point SdlClock::MomentOf(int64_t units) const {
  // One nanosecond late rather than early, so that NowUnits() has reached
  // `units` by then.
  return start_ + std::chrono::nanoseconds(
                      static_cast<int64_t>(static_cast<double>(units) * 1e9 / kUnitsPerSecond) + 1);
}

std::chrono::nanoseconds SdlClock::TimeUntil(int64_t units) const {
  const auto target = MomentOf(units);
  const auto now = std::chrono::steady_clock::now();
  // A moment already past gives zero, never a negative wait.
  return target > now ? std::chrono::duration_cast<std::chrono::nanoseconds>(target - now)
                      : std::chrono::nanoseconds(0);
}

TimeOfDay SdlClock::LocalTime() const {
  using std::chrono::nanoseconds;
  const auto steadyNow = std::chrono::steady_clock::now();
  const auto wallNow = std::chrono::system_clock::now();
  // The two clocks count from different epochs; this difference turns a monotonic moment into wall
  // time.
  const nanoseconds offset = std::chrono::duration_cast<nanoseconds>(wallNow.time_since_epoch()) -
                             std::chrono::duration_cast<nanoseconds>(steadyNow.time_since_epoch());
  constexpr nanoseconds kMaxDrift = std::chrono::milliseconds(100);
  // Checked both ways, as the wall clock may jump forward or back: a 40 ms drift keeps the old
  // offset, a 2 s jump replaces it.
  if (!haveWallOffset_ || offset - wallOffset_ > kMaxDrift || wallOffset_ - offset > kMaxDrift) {
    wallOffset_ = offset;
    haveWallOffset_ = true;
  }
  // Integer division drops the part of a tick: with 22 units to a tick, 50 becomes 50 / 22 * 22 =
  // 44.
  const auto lastTick = MomentOf(UnitsAt(steadyNow) / kUnitsPerTick * kUnitsPerTick);
  const int64_t wallNs =
      std::chrono::duration_cast<nanoseconds>(lastTick.time_since_epoch()).count() + wallOffset_.count();

  const time_t seconds = static_cast<time_t>(wallNs / 1000000000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  TimeOfDay t;
  t.hours = tm.tm_hour;
  t.minutes = tm.tm_min;
  // A leap second reads as the last second of its minute.
  t.seconds = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  // The nanoseconds within the second, in steps of 10 ms: 370000000 gives 37.
  t.hundredths = static_cast<int>(wallNs % 1000000000 / 10000000);
  return t;
}

// The clock is read again after each sleep, so returning means the count is reached; a past one
// returns at once.
void SdlClock::WaitUntil(int64_t units) {
  while (NowUnits() < units) std::this_thread::sleep_for(TimeUntil(units));
}

}  // namespace kesp
