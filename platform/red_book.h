// Red Book time: frames of 1/75 s, their minute:second:frame addresses and
// how they are written. The CD layer, the drive, the replay's log and the
// tests share these, so that a frame means the same everywhere.
#pragma once

#include <cstdint>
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

}  // namespace kesp
