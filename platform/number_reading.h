// Reading a number out of text the way BASIC's VAL does: the command line's
// track number and the clock's alarm time are read by this one rule.
#pragma once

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

}  // namespace kesp
