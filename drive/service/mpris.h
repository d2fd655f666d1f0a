// The desktop's media controls: the drive on the session bus as an MPRIS2
// player (org.mpris.MediaPlayer2.kesp), so that the media keys and the
// desktop's player widgets play, pause and skip the disc also when no panel
// is open. It runs on a thread of its own that sleeps in poll() on the bus
// and on the engine's change notices; while the drive plays it wakes only
// when the current track is due to end.
#pragma once

#include <memory>
#include <string>

#include "drive/engine.h"
#include "platform/result.h"

namespace kesp::drive {

class MprisService {
 public:
  // The well-known name; a second service on the same bus takes
  // org.mpris.MediaPlayer2.kesp.instancePID instead, as MPRIS2 provides.
  static constexpr const char* kBusName = "org.mpris.MediaPlayer2.kesp";

  // Connects to the session bus, claims the name and starts the thread.
  // Without a session bus (a console, a container) it fails with the one
  // line to show; the drive works on without it.
  // The engine must outlive the service.
  static Result<std::unique_ptr<MprisService>> Start(DriveEngine& engine);

  // Stops the thread and leaves the bus.
  virtual ~MprisService() = default;

  // The bus name actually claimed.
  virtual const std::string& BusName() const = 0;
};

}  // namespace kesp::drive
