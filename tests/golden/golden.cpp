/*
 * Compares a rendered RGB frame with a stored PNG, or stores the frame as the new reference when
 * the environment asks for that. The Surface overload turns pixels, palette and pointer into RGB
 * bytes and hands them to the span overload, which does the file work and reports through gtest
 * instead of returning a result. With no name given, a test must be running, because its name
 * picks the file.
 */
#include "tests/golden/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/frame.h"
#include "platform/script/png_write.h"

namespace kesp::testing {

std::string GoldenDir() { return KESP_GOLDEN_DIR; }

void ExpectMatchesGolden(std::span<const uint8_t> rgb, const std::string& given) {
  const std::string name =
      given.empty() ? ::testing::UnitTest::GetInstance()->current_test_info()->name() : given;
  const std::string reference = GoldenDir() + "/" + name + ".png";
  const std::string actualPath = GoldenDir() + "/" + name + "-ACTUAL.png";
  const char* update = std::getenv("KESP_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::string error;
    ASSERT_TRUE(WritePng(reference, kScreenWidth, kScreenHeight, rgb, &error)) << error;
    std::remove(actualPath.c_str());
    return;
  }
  int w = 0, h = 0;
  std::vector<uint8_t> expected;
  std::string error;
  const bool read = ReadPng(reference, w, h, expected, &error);
  // The four-iterator std::equal also compares lengths, so a frame of the wrong size counts as a
  // mismatch and is not read past its end.
  if (read && w == kScreenWidth && h == kScreenHeight &&
      std::equal(expected.begin(), expected.end(), rgb.begin(), rgb.end())) {
    std::remove(actualPath.c_str());
    return;
  }
  if (!WritePng(actualPath, kScreenWidth, kScreenHeight, rgb)) ADD_FAILURE() << "cannot write " << actualPath;
  if (!read) {
    ADD_FAILURE() << "no reference image (" << error << "); wrote " << actualPath;
    return;
  }
  size_t differing = 0, first = 0;
  // Steps by whole pixels of three bytes: a first difference at byte 1926 is pixel 642, reported
  // as (2, 1) at 640 pixels a row.
  for (size_t i = 0; i + 2 < std::min(expected.size(), rgb.size()); i += 3) {
    if (expected[i] != rgb[i] || expected[i + 1] != rgb[i + 1] || expected[i + 2] != rgb[i + 2]) {
      if (differing++ == 0) first = i / 3;
    }
  }
  ADD_FAILURE() << name << ": " << differing << " pixels differ, the first at ("
                << first % kScreenWidth << ", " << first / kScreenWidth << "); wrote "
                << actualPath;
}

void ExpectMatchesGolden(const Surface& surface, const std::string& name,
                         const PointerOverlay& pointer) {
  const std::vector<uint8_t> rgb = ComposeFrame(surface.pixels.data(), surface.palette, pointer);
  ExpectMatchesGolden(rgb, name);
}

}  // namespace kesp::testing
