// The front panel's first drawing: the cabinet with its tray, mode window,
// keypad frames, buttons and slider, the logo figures, the contact banner in
// the lower display and the bottom bar with its key captions.
#pragma once

#include "mouse/mouse.h"
#include "panel/artwork.h"
#include "panel/clock_face.h"
#include "panel/surface.h"

namespace kesp {

// Draws the whole panel with the display off, right after the switch to the
// graphics surface and before the mouse is reset. Loads the caption glyphs'
// 128 row words through `cursor` first and sets the panel's palette for the
// rest of the run. Leaves the display on, the banner shown (BannerShown 1,
// BarGridShown 0) and the viewport reset. The numerals hide and show the
// pointer through `mouse`; nothing else here asks the mouse.
void DrawFrontPanel(Surface& surface, Mouse& mouse, ArtworkCursor& cursor,
                    const PanelImages& images, LowerDisplayState& lower);

// The logo's pair of figures in one colour, outlines and fills: the first
// from (x1, y1), the second from (x2, y2). Leaves the turn at 0.
void DrawLogoFigure(Surface& surface, int x1, int y1, int x2, int y2, int colour);

// The credit panel in the lower display, unless it shows already: the larger
// picture, a telephone and a telephone number between green rules. The
// caller hides the pointer while the panel is on the screen.
void DrawContactBanner(Surface& surface, Mouse& mouse, const PanelImages& images,
                       LowerDisplayState& lower);

}  // namespace kesp
