#include "platform/basic_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace kesp {

namespace {

bool Skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double ReadNumber(std::string_view text) {
  std::size_t i = 0;
  const auto next = [&]() -> char {
    while (i < text.size() && Skipped(text[i])) ++i;
    return i < text.size() ? text[i] : '\0';
  };

  // The number is gathered without the skipped characters into a form that
  // from_chars reads independently of the locale.
  std::string number;
  bool negative = false;
  if (char c = next(); c == '+' || c == '-') {
    negative = c == '-';
    ++i;
  }
  bool anyDigit = false;
  while (Digit(next())) {
    number.push_back(text[i++]);
    anyDigit = true;
  }
  if (next() == '.') {
    ++i;
    number.push_back('.');
    while (Digit(next())) {
      number.push_back(text[i++]);
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0.0;

  bool negativeExponent = false;
  if (char c = next(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++i;
    std::string exponent;
    if (char s = next(); s == '+' || s == '-') {
      negativeExponent = s == '-';
      ++i;
    }
    while (Digit(next())) exponent.push_back(text[i++]);
    if (!exponent.empty()) {
      number.push_back('e');
      if (negativeExponent) number.push_back('-');
      number += exponent;
    }
  }

  double value = 0.0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when it is out of range; strtod tells
    // which way (its HUGE_VAL is infinity, or 0 for an underflow). The text is
    // plain digits, a point and an exponent, which reads alike in any locale
    // whose decimal point is '.', the only one this program runs in.
    value = std::strtod(number.c_str(), nullptr);
  }
  return negative ? -value : value;
}

std::string FormatNumber(int16_t value) {
  std::string s = value < 0 ? "-" : " ";
  s += std::to_string(value < 0 ? -static_cast<int>(value) : static_cast<int>(value));
  s += ' ';
  return s;
}

std::string FormatNumber(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.16G", std::fabs(value));
  std::string digits = buf;
  if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  for (char& c : digits) {
    if (c == 'E') c = 'D';  // BASIC marks a double's exponent with D
  }
  return (std::signbit(value) && value != 0.0 ? "-" : " ") + digits + " ";
}

int16_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // nearbyint rounds in the current rounding mode, which the program leaves
  // at its default, round to nearest with halves to even.
  const double r = std::nearbyint(value);
  if (r >= std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (r <= std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(r);
}

}  // namespace kesp
