#include "panel/clock_face.h"

#include "panel/numeral.h"
#include "panel/places.h"
#include "platform/basic_numbers.h"
#include "platform/time_of_day.h"

namespace kesp {

namespace {

// The clock's three numerals in the clock strip.
constexpr NumeralPlace kHourNumeral{555, 5, 4, 5};
constexpr NumeralPlace kMinuteNumeral{580, 5, 4, 5};
constexpr NumeralPlace kSecondNumeral{605, 5, 4, 5};

// The colon lines' style: a dot of two pixels over a dot of three.
constexpr uint16_t kColonStyle = 0x0C70;

// The alarm: two short pips and a longer beep; 30000 Hz is above hearing and
// stands for a pause. Lengths in ticks.
constexpr struct {
  int hz;
  double ticks;
} kAlarmTones[] = {{3000, 0.5}, {30000, 2}, {3000, 0.5}, {30000, 2}, {3000, 4}, {30000, 1}};

}  // namespace

void ClockTick(Surface& surface, Mouse& mouse, const Clock& clock, Tones& tones,
               const std::string& alarmTime, int16_t& alarmDue) {
  // The interrupted drawing finds its state as it left it.
  DrawStateSaver keep(surface);

  // One reading, as the time-of-day text gives it (the hour may read 24 in
  // the last half second before midnight).
  const std::string now = TimeOfDayText(clock.LocalTime());
  const int hour = (now[0] - '0') * 10 + (now[1] - '0');
  const int minute = (now[3] - '0') * 10 + (now[4] - '0');
  const int second = (now[6] - '0') * 10 + (now[7] - '0');
  const int hour12 = hour > 12 ? hour - 12 : hour;

  DrawNumeral(surface, mouse, 11, kHourNumeral, hour12, 0);
  DrawNumeral(surface, mouse, 11, kMinuteNumeral, minute, 1);
  DrawNumeral(surface, mouse, 11, kSecondNumeral, second, 1);
  DrawLine(surface, At(575, 3), At(575, 19), kNumeralColour, kColonStyle);
  DrawLine(surface, At(600, 3), At(600, 19), kNumeralColour, kColonStyle);

  const std::string_view alarm = alarmTime;
  const double alarmHour = ReadNumber(alarm.substr(0, 2));
  const double alarmMinute = ReadNumber(alarm.size() > 2 ? alarm.substr(alarm.size() - 2) : alarm);
  if (alarmHour == hour12 && alarmMinute == minute) {
    alarmDue = 1;
    // Every alarm tone lies in the speaker's range, so none is refused.
    for (const auto& t : kAlarmTones) (void)tones.Sound(t.hz, t.ticks);
  }
}

void ShowBarGrid(Surface& surface, Mouse& mouse, LowerDisplayState& lower) {
  if (lower.BarGridShown == 1) return;
  lower.BarGridShown = 1;
  lower.BannerShown = 0;
  PointerHidden hide(mouse);
  // A dark grey ground with a yellow frame one pixel outside.
  SetViewport(surface, kLowerDisplay, 8, 14);
  for (int x = 180; x <= 450; x += 15) {
    for (int y = 295; y <= 380; y += 5) DrawLine(surface, At(x, y), At(x + 7, y), 11);
  }
  ResetViewport(surface);
}

}  // namespace kesp
