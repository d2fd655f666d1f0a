// Image files of the surface: PNG of a frame as seen (24-bit RGB, through
// libpng), PNG of the colour numbers through their palette (indexed, 4-bit)
// and binary PGM of the colour numbers; and reading a PNG back, for
// comparing with reference images.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kesp {

// Writes `rgb` (width × height × 3 bytes, rows top first) as an 8-bit RGB PNG.
// False with a message in `error` when the file cannot be written.
[[nodiscard]] bool WritePng(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
              std::string* error = nullptr);

// Writes `colours` (width × height colour numbers, rows top first; only their
// low 4 bits are used) as an indexed PNG of bit depth 4 whose palette holds
// the 8-bit RGB of each colour number. A 16-colour surface needs no more: the
// file is a fraction of the RGB one's size and much quicker to encode. False
// with a message in `error` when the file cannot be written.
[[nodiscard]] bool WriteIndexedPng(const std::string& path, int width, int height, std::span<const uint8_t> colours,
                     std::span<const std::array<uint8_t, 3>, 16> rgbOfColour, std::string* error = nullptr);

// Reads a PNG of any colour type as 8-bit RGB. False with a message in
// `error` when the file is missing or not a PNG.
[[nodiscard]] bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
             std::string* error = nullptr);

// Writes a binary PGM (P5) with maxval 15: one byte per pixel, the colour number.
[[nodiscard]] bool WritePgm(const std::string& path, int width, int height, std::span<const uint8_t> colours,
              std::string* error = nullptr);

}  // namespace kesp
