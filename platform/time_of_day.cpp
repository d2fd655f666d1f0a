#include "platform/time_of_day.h"

#include <cstdio>

namespace kesp {

std::string TimeOfDayText(const TimeOfDay& t) {
  int h = t.hours, m = t.minutes, s = t.seconds;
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

float SecondsSinceMidnight(const TimeOfDay& t) {
  const float whole = static_cast<float>((t.hours * 60 + t.minutes) * 60 + t.seconds);
  return whole + static_cast<float>(t.hundredths) / 100.0f;
}

}  // namespace kesp
