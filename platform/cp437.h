// Code page 437, the PC's character set, as the Unicode characters it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesp {

// The UTF-8 form of the character that code page 437 byte `b` shows as. Byte 0
// shows as a blank, as it does on the PC's text screen.
const char* Cp437ToUtf8(uint8_t b);

// Every byte of `text` so.
std::string Cp437TextToUtf8(std::string_view text);

}  // namespace kesp
