// Programmed play (a sequence picked on the programming screen) and random
// play, each a loop of its own in place of the main loop, with its own rule
// for the next track and its own smaller set of commands.
#pragma once

#include "app/player.h"

namespace kesp {

// The command "G": only while stopped. Returns when programmed play has
// ended (the panel restored, the player Stopped or waiting for a disc).
Flow PlayProgram(Player& p);
// The command "N": only while stopped; until "S", "N", a stop from the pause,
// or the disc going.
Flow PlayRandom(Player& p);

}  // namespace kesp
