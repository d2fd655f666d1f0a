// Every service the player reaches outside itself, in one place: the program's
// main builds one binding of each (SDL and the socket client for kesp, the
// scripted binding and the in-process drive for kesp-replay) and hands them
// to the system as this record. The system's code never names a binding.
#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/disc_texts.h"
#include "platform/display.h"
#include "platform/event_pump.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/multiplex.h"
#include "platform/speaker.h"
#include "platform/text_output.h"

namespace kesp {

struct Platform {
  Display& display;
  // Null when the host has no mouse: every mouse request then does nothing.
  MouseDriver* mouseDriver;
  Keyboard& keyboard;
  EventPump& pump;
  Speaker& speaker;
  Clock& clock;
  TextOutput& textOutput;
  // INT 2Fh: the CD layer's only way to the drive.
  Multiplex& multiplex;
  // Called once when the command line has asked for the panel, before it
  // opens: the binding may end what it kept only for the command-line paths
  // (the socket client's overall deadline). May be empty.
  std::function<void()> panelOpens = {};
  // True when the drive service is there but had no room for the last call
  // (all its connections in use): the player then says that it is busy,
  // never that there is no MSCDEX. May be empty.
  std::function<bool()> driveBusy = {};
  // The texts of track N of the disc in the drive, or of the album for 0,
  // as the drive service has them (outside text: to be cleaned before it is
  // shown). Asked only when the track or the disc changes. May be empty: no
  // texts are known then.
  std::function<DiscTitleTexts(int track)> discTexts = {};
};

}  // namespace kesp
