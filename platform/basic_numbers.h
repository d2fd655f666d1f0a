// Numbers by the rules of the BASIC the player was first written in, in one
// place: reading a number out of text (the command line's track number, the
// clock's alarm time), printing one (the text screens), and rounding a real
// to a whole number (the command line's track, the slider knob's offset).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesp {

// The decimal number at the start of `text`: an optional sign, digits, an
// optional decimal point and fraction, an optional exponent introduced by E or
// D (either case) with its own optional sign. Blanks, tabs and line feeds are
// skipped wherever they stand, so "1 2" reads as 12; reading stops at the
// first other character that cannot continue the number, so "12AB" reads as
// 12. No number at all reads as 0; a value too large for a double reads as
// infinity and one too small as 0.
double ReadNumber(std::string_view text);

// A blank in front (a minus sign for negative values), the digits, a blank
// after: 12 -> " 12 ", -5 -> "-5 ".
std::string FormatNumber(int16_t value);
// The same for a real number, printed with up to 16 significant digits the way
// BASIC prints a double: 3.5 -> " 3.5 ", 12 -> " 12 ", 0.5 -> " .5 ",
// 1e20 -> " 1D+20 ".
std::string FormatNumber(double value);

// The nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4),
// held within the 16-bit range; NaN gives 0.
int16_t RoundHalfEven(double value);

}  // namespace kesp
