/*
 * Converts a time of day to display text, float seconds or whole hundredths, and hundredths back
 * to a time.
 */
#include "platform/time_of_day.h"

#include <cstdio>

namespace kesp {

std::string TimeOfDayText(const TimeOfDay& t) {
  int h = t.hours, m = t.minutes, s = t.seconds;
  // The carry runs upward only on overflow: 10:59:59.50 reads 11:00:00.
  if (t.hundredths >= 50) {
    if (++s == 60) {
      s = 0;
      if (++m == 60) {
        m = 0;
        ++h;
      }
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  return text;
}

// Late in the day neighbouring floats lie about 0.008 s apart, so hundredths are only approximate
// here.
float SecondsSinceMidnight(const TimeOfDay& t) {
  const float whole = static_cast<float>((t.hours * 60 + t.minutes) * 60 + t.seconds);
  return whole + static_cast<float>(t.hundredths) / 100.0f;
}

int64_t HundredthsInTicks(int64_t ticks) {
  // 18.2065 ticks a second is 182065 ticks in 10000 s, or 10^6 hundredths.
  return ticks * 1000000 / 182065;
}

int64_t HundredthsSinceMidnight(const TimeOfDay& t) {
  return ((int64_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

TimeOfDay TimeOfDayFromHundredths(int64_t hundredths) {
  constexpr int64_t kPerDay = 24LL * 60 * 60 * 100;
  // C++ remainders keep the sign, so a day is added and reduced again: -1 becomes 8639999, which
  // is 23:59:59.99.
  const int64_t h = ((hundredths % kPerDay) + kPerDay) % kPerDay;
  TimeOfDay t;
  t.hours = static_cast<int>(h / 360000);
  t.minutes = static_cast<int>(h / 6000 % 60);
  t.seconds = static_cast<int>(h / 100 % 60);
  t.hundredths = static_cast<int>(h % 100);
  return t;
}

}  // namespace kesp
