// Little-endian words in byte buffers, the order of the PC and of every
// block the player and the drive exchange: request blocks, control blocks,
// the socket's frames, the mouse's mask block, WAVE headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kesp {

constexpr uint16_t LoadLe16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

constexpr uint32_t LoadLe32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

constexpr void StoreLe16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

constexpr void StoreLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The same at byte `at` of a buffer; the caller has checked the bounds.
inline uint16_t LoadLe16(std::span<const uint8_t> b, size_t at) { return LoadLe16(b.data() + at); }
inline uint32_t LoadLe32(std::span<const uint8_t> b, size_t at) { return LoadLe32(b.data() + at); }
inline void StoreLe16(std::span<uint8_t> b, size_t at, uint16_t v) { StoreLe16(b.data() + at, v); }

// Appends a word to a growing buffer.
inline void AppendLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace kesp
