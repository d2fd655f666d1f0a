// The real program's mouse driver: the software driver fed with the window's
// mouse events in panel pixels. The host's own cursor is hidden over the
// window by the display; this driver's pointer is drawn over the frame.
#pragma once

#include "platform/mouse_driver.h"

namespace kesp {

class SdlMouse : public SoftMouseDriver {
 public:
  SdlMouse() : SoftMouseDriver(true) {}

  // A desktop with a window has a pointing device: the mouse counts as
  // present once SDL's video is running.
  bool Installed() override;

  // SDL's button numbers: 1 left, 3 right; others are not this driver's.
  void PressSdlButton(int sdlButton);
  void ReleaseSdlButton(int sdlButton);
};

}  // namespace kesp
