// The panel's start-up: the two built-in pictures, the switch to the 640×480
// surface under an error trap, the whole front panel, and the mouse.
#pragma once

#include "app/player.h"

namespace kesp {

// True with the panel drawn, the mouse reset and its pointer placed at
// (330, 260), hidden. False when the display cannot show the surface: "You
// must use a VGA color monitor." then stands on the text screen, and the
// program is to end (exit code 0) without touching the disc.
[[nodiscard]] bool StartGraphics(Player& player);

}  // namespace kesp
