// Reference images for every test folder: a frame is compared with
// tests/golden/NAME.png, NAME being the running test's name unless given. A
// mismatch writes NAME-ACTUAL.png beside the reference and says where the
// first difference lies; a match removes a stale NAME-ACTUAL.png.
// KESP_UPDATE_GOLDEN=1 writes the references themselves after a deliberate
// change (look at them before committing).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "panel/surface.h"
#include "platform/display.h"

namespace kesp::testing {

// The folder of the references (the build sets KESP_GOLDEN_DIR).
std::string GoldenDir();

// Compares the RGB frame `rgb` (640×480) with the reference `name`; adds a
// test failure on a mismatch.
void ExpectMatchesGolden(std::span<const uint8_t> rgb, const std::string& name = {});

// The surface as the user sees it, through its palette, with `pointer` on top.
void ExpectMatchesGolden(const Surface& surface, const std::string& name = {},
                         const PointerOverlay& pointer = {});

}  // namespace kesp::testing
