/*
 * Turns numbers into the padded text BASIC prints, with a sign or blank in front and a blank
 * behind.
 */
#include "app/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kesp {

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
  // A lone "0" has no point after it, so it keeps its digit.
  if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  for (char& c : digits) {
    if (c == 'E') c = 'D';  // BASIC marks a double's exponent with D
  }
  // Negative zero gets a blank, not a minus sign.
  return (std::signbit(value) && value != 0.0 ? "-" : " ") + digits + " ";
}

}  // namespace kesp
