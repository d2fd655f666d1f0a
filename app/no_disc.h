// No disc in the drive: the panel shows OPEN, the empty keypad and the
// contact banner, the tray slides out, and the player waits for a disc; then
// the tray slides back in and the player stands Stopped with the new disc.
#pragma once

#include "app/player.h"

namespace kesp {

// Returns when a disc is ready (the player Stopped), or with kQuit when the
// user quit meanwhile.
Flow WaitForDisc(Player& p);

// The tray opening when TrayOpen is 0, closing when it is 1, in 13 frames
// of about one clock tick each; flips TrayOpen. The timer event is held
// throughout, so the clock never draws into a frame.
void AnimateTray(Player& p);

}  // namespace kesp
