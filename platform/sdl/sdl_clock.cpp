#include "platform/sdl/sdl_clock.h"

#include <ctime>
#include <thread>

namespace kesp {

int64_t SdlClock::NowUnits() const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
  // Exact in double for any run shorter than a few hundred years.
  return static_cast<int64_t>(static_cast<double>(ns) * kUnitsPerSecond / 1e9);
}

std::chrono::nanoseconds SdlClock::TimeUntil(int64_t units) const {
  const auto target = start_ + std::chrono::nanoseconds(static_cast<int64_t>(
                                   static_cast<double>(units) * 1e9 / kUnitsPerSecond) + 1);
  const auto now = std::chrono::steady_clock::now();
  return target > now ? std::chrono::duration_cast<std::chrono::nanoseconds>(target - now)
                      : std::chrono::nanoseconds(0);
}

TimeOfDay SdlClock::LocalTime() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  TimeOfDay t;
  t.hours = tm.tm_hour;
  t.minutes = tm.tm_min;
  // A leap second reads as the last second of its minute.
  t.seconds = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

void SdlClock::WaitUntil(int64_t units) {
  while (NowUnits() < units) std::this_thread::sleep_for(TimeUntil(units));
}

}  // namespace kesp
