// The desktop's "show me the player" (MPRIS Raise): the open panel comes to
// the front, or, with none open, a panel opens on what the drive plays
// ("kesp /P", which leaves the music playing).
#pragma once

#include <string>

#include "platform/result.h"

namespace kesp::drive {

enum class RaiseOutcome {
  kRaised,  // an open panel took the request
  kOpened,  // no panel was open: kesp /P was started, detached
};

// The panel program is the kesp beside this mscdex (as installed and as
// built), else the kesp on PATH. It needs a display: DISPLAY or
// WAYLAND_DISPLAY in the service's own environment, which it inherits with
// the rest (the socket path among it, so the panel finds this service).
// Fails with the reason when none is open and none could be started.
Result<RaiseOutcome> RaisePanel();

}  // namespace kesp::drive
