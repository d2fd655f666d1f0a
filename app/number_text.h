// Numbers as the command line and the text screens read and print them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesp {

// A blank in front (a minus sign for negative values), the digits, a blank
// after: 12 -> " 12 ", -5 -> "-5 ".
std::string FormatNumber(int16_t value);
// The same for a real number, printed with up to 16 significant digits the way
// BASIC prints a double: 3.5 -> " 3.5 ", 12 -> " 12 ", 0.5 -> " .5 ",
// 1e20 -> " 1D+20 ".
std::string FormatNumber(double value);

}  // namespace kesp
