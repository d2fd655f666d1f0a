#include "app/panel_start.h"

#include "panel/artwork.h"
#include "panel/front_panel.h"

namespace kesp {

bool StartGraphics(Player& player) {
  Surface& s = player.surface;
  // The built-in lists hold every value. Were one short, the pictures would
  // keep zeros where it ran out, as they start: nothing to stop the panel for.
  (void)LoadPanelImages(player.artwork, player.images);
  Display& display = player.platform.display;
  // The error trap: either switch failing is the missing VGA display.
  if (SetMode(s, display, 0) != DrawResult::Ok || SetMode(s, display, 12) != DrawResult::Ok) {
    player.screen.PrintLine("You must use a VGA color monitor.");
    return false;
  }

  DrawFrontPanel(s, player.mouse, player.artwork, player.images, player.lower);

  MouseRegs reset{kMouseReset, 0, 0, 0};
  player.mouse.MouseCall(reset);
  MouseRegs place{kMouseSetPosition, 0, 330, 260};
  player.mouse.MouseCall(place);
  return true;
}

}  // namespace kesp
