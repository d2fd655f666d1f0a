// A fresh surface in mode 12 for each test, and small views of its pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "panel/surface.h"

namespace kesp::testing {

using PixelSet = std::set<std::pair<int, int>>;

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SetMode(s, 12), DrawResult::Ok); }

  // Every pixel that does not hold `background`.
  PixelSet Drawn(int background = 0) const {
    PixelSet out;
    for (int y = 0; y < kSurfaceHeight; ++y)
      for (int x = 0; x < kSurfaceWidth; ++x)
        if (s.Pixel(x, y) != background) out.insert({x, y});
    return out;
  }
  int Count(int colour) const {
    int n = 0;
    for (uint8_t p : s.pixels) n += p == colour;
    return n;
  }

  std::unique_ptr<Surface> owned = std::make_unique<Surface>();
  Surface& s = *owned;
};

}  // namespace kesp::testing
