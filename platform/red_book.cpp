/*
 * Writes frame counts and packed addresses as text; fields are padded to two digits but never cut,
 * so 450000 frames read 100:00:00.
 */
#include "platform/red_book.h"

#include <cstdio>

namespace kesp {

std::string FormatFrame(uint32_t frame) {
  char text[24];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", frame / kFramesPerMinute,
                frame % kFramesPerMinute / kFramesPerSecond, frame % kFramesPerSecond);
  return text;
}

std::string FormatMsf(PackedMsf packed) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", (packed >> 16) & 0xFF, (packed >> 8) & 0xFF,
                packed & 0xFF);
  return text;
}

}  // namespace kesp
