// Red Book time: frames of 1/75 s, their minute:second:frame addresses and
// how they are written. The CD layer, the drive, the replay's log and the
// tests share these, so that a frame means the same everywhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/device_request.h"

namespace kesp {

constexpr uint32_t kFramesPerSecond = 75;  // Red Book frames (sectors) per second
constexpr uint32_t kFramesPerMinute = 60 * kFramesPerSecond;

// A frame count as a PackedMsf. The minute is not limited: a count past
// 255 minutes spills into the top byte, which no disc's address reaches.
constexpr PackedMsf FramesToMsf(uint32_t frames) {
  const uint32_t inMinute = frames % kFramesPerMinute;
  return (frames / kFramesPerMinute) * 65536u + (inMinute / kFramesPerSecond) * 256u +
         inMinute % kFramesPerSecond;
}

// The frame count of a PackedMsf's minute, second and frame bytes (the top
// byte is not looked at).
constexpr uint32_t MsfToFrames(PackedMsf a) {
  const uint32_t minute = (a >> 16) & 0xFF, second = (a >> 8) & 0xFF, frame = a & 0xFF;
  return minute * kFramesPerMinute + second * kFramesPerSecond + frame;
}

// "MM:SS:FF" for a frame count (minutes not limited to two digits).
std::string FormatFrame(uint32_t frame);
// "MM:SS:FF" of a PackedMsf's three bytes as they stand, checked or not.
std::string FormatMsf(PackedMsf packed);

// The drive's encodings of addresses in the IOCTL input control blocks, used
// alike by the drive's own answers and by the drive-state page's.
// Minute, second, frame of a frame count, as three bytes (the Q-channel).
// Minutes above 255 cannot occur on a disc that passed the table's checks,
// but are clamped rather than wrapped so a bad source cannot report a small
// time.
inline void PutMsfBytes(std::span<uint8_t> b, size_t at, uint32_t frames) {
  b[at] = static_cast<uint8_t>(std::min<uint32_t>(frames / kFramesPerMinute, 255));
  b[at + 1] = static_cast<uint8_t>((frames % kFramesPerMinute) / kFramesPerSecond);
  b[at + 2] = static_cast<uint8_t>(frames % kFramesPerSecond);
}

// A frame count as a little-endian PackedMsf (frame, second, minute, 0).
inline void PutPackedMsf(std::span<uint8_t> b, size_t at, uint32_t frames) {
  b[at] = static_cast<uint8_t>(frames % kFramesPerSecond);
  b[at + 1] = static_cast<uint8_t>((frames % kFramesPerMinute) / kFramesPerSecond);
  b[at + 2] = static_cast<uint8_t>(std::min<uint32_t>(frames / kFramesPerMinute, 255));
  b[at + 3] = 0;
}

// A track or index number as the Q-channel carries it, in binary-coded decimal.
inline uint8_t Bcd(uint8_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace kesp
