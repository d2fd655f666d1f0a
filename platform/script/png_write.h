// Image files of the surface: PNG of a frame as seen (24-bit RGB, through
// libpng) and binary PGM of the colour numbers; and reading a PNG back, for
// comparing with reference images.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kesp {

// Writes `rgb` (width × height × 3 bytes, rows top first) as an 8-bit RGB PNG.
// False with a message in `error` when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
              std::string* error = nullptr);

// Reads a PNG of any colour type as 8-bit RGB. False with a message in
// `error` when the file is missing or not a PNG.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
             std::string* error = nullptr);

// Writes a binary PGM (P5) with maxval 15: one byte per pixel, the colour number.
bool WritePgm(const std::string& path, int width, int height, std::span<const uint8_t> colours,
              std::string* error = nullptr);

}  // namespace kesp
