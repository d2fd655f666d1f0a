// Turtle drawing strings: the small command language in which most of the
// panel's artwork is written, interpreted onto the surface and its drawing
// state (pen with fractions, colour, scale, turn).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "panel/surface.h"

namespace kesp {

enum class DrawStringError {
  None,
  NotGraphicsMode,   // the surface is not in mode 12
  UnknownCommand,    // a character that names no command at a command position
  TWithoutA,         // "T" not followed by "A"
  MissingComma,      // M or P without the comma between its numbers
  MissingArgument,   // C, A or S without a number
  OutOfRange,        // C above 15, A above 3, S 0 or above 255, TA beyond ±360, P colours
  TooManyDigits,     // a fifth digit
  BadReference,      // "=" not followed by a 16-bit integer reference, or one not known
  EndsAfterTA,       // the text ends right after "TA"
};

struct DrawStringResult {
  DrawStringError error = DrawStringError::None;
  size_t position = 0;  // index of the character at which interpretation stopped
  bool ok() const { return error == DrawStringError::None; }
};

std::string_view DrawStringErrorText(DrawStringError error);

// Resolves a number given by reference ("=" + type byte 2 + 16-bit address,
// low byte first) to the variable's value; nullopt for an unknown address.
using DrawStringVariables = std::function<std::optional<int16_t>(uint16_t address)>;

// The three bytes that stand for the 16-bit integer variable at `address`.
std::string DrawStringReference(uint16_t address);

// Interprets `text` from its first to its last character. An error stops the
// interpretation; what was drawn before it stays, and so does the state.
DrawStringResult DrawString(Surface& surface, std::string_view text,
                            const DrawStringVariables& variables = {});

}  // namespace kesp
