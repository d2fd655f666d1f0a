// The open panel's answer to "bring the panel to the front": it listens on a
// socket beside the drive service's (wire::PanelSocketPath()), and every
// connection of this same user asks once for the window to come forward. The
// drive service connects there for the desktop's MPRIS Raise; where nothing
// listens, no panel is open and the service opens one. One panel holds the
// socket at a time; a second finds it taken and does without.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace kesp {

class PanelBeacon {
 public:
  PanelBeacon() = default;
  ~PanelBeacon();
  PanelBeacon(const PanelBeacon&) = delete;
  PanelBeacon& operator=(const PanelBeacon&) = delete;

  // Listens at `path` unless another panel answers there; a socket file
  // that nobody answers is left over from a panel that died and is taken
  // over. Only in a folder that is this user's alone (as the service's).
  // False when the socket cannot be had: the panel then cannot be raised,
  // which is no failure of the panel.
  bool Listen(const std::string& path);
  // True when at least one raise request came since the last call; takes
  // them all. Never waits. Connections of other users are closed unheard.
  bool TakeRaiseRequest();

 private:
  UniqueFd listener_;
  std::string path_;  // the socket file this panel made, removed at the end
};

}  // namespace kesp
