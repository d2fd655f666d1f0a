// The player itself: the main loop over the panel, from the first show of the
// pointer to the quit path.
#pragma once

#include <string>

#include "app/player.h"

namespace kesp {

// Runs until the user quits; returns with the quit path's text screen
// (title screen and information lines) in place. The disc is left as it is.
void RunPlayer(Player& player, const std::string& startMode, std::string& alarmTime);

}  // namespace kesp
