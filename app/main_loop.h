// The player itself: the main loop over the panel, from the first show of the
// pointer to the quit path.
#pragma once

#include <string>

#include "app/player.h"

namespace kesp {

// Runs the main loop until the user quits, from it or from any loop inside
// it: each loop then returns Flow::kQuit, and the quit path runs here, once.
// Returns with the quit path's text screen (title screen and information
// lines) in place. The disc is left as it is.
void RunPlayer(Player& player, const std::string& startMode, std::string& alarmTime);

}  // namespace kesp
