// The player's actions: what the commands of the main loop, the pause loop
// and the loops of programmed and random play do. Each works on the Player's
// variables and the panel's indicators; the drive's answers to play, stop,
// pause and continue requests are never looked at, the panel changes as if
// each request had succeeded.
#pragma once

#include "app/player.h"

namespace kesp {

// Who made the drive do what an action shows: the panel's own command, or
// another program acting on the same drive (the command line, the desktop's
// media keys, the service's own verbs). For the second the panel only shows
// what the drive already does: it sends no request and sounds no click, the
// click being the panel's answer to its own keys.
enum class Origin { kPanel, kElsewhere };

// Shows that play runs (bar grid, click, Play pressed, play symbol) and sets
// Playing and SessionActive; does not talk to the drive.
void ShowPlayState(Player& p, Origin origin = Origin::kPanel);
// Stops the drive and puts the panel back to Stopped; nothing while the
// player is not active.
void StopPlay(Player& p, Origin origin);
// Pauses and runs the pause loop until play resumes, stops, the disc goes
// (kGoOn) or the user quits (kQuit).
Flow PausePlay(Player& p, Origin origin);
void ResumePlay(Player& p, Origin origin);
// The panel's own commands, in the form the command tables take.
inline void StopPlay(Player& p) { StopPlay(p, Origin::kPanel); }
inline Flow PausePlay(Player& p) { return PausePlay(p, Origin::kPanel); }
inline void ResumePlay(Player& p) { ResumePlay(p, Origin::kPanel); }
// 10 seconds on (only when more than 15 remain) or back in the current track.
void SkipForward(Player& p);
void SkipBack(Player& p);
// Off, repeat one, repeat all, off again: only while the player is active.
void CycleRepeat(Player& p);
// The clock off (held, its strip blank) and on again.
void ToggleClock(Player& p);
// Shows or hides the small picture on the bottom bar.
void TogglePicture(Player& p);

// The disc is at its end once the disc time has reached the second before
// the lead-out. The drive stops at the lead-out by itself and its position
// then rests on the last frame played, which can lie in the lead-out's own
// second; a pass can also miss the last second while a wipe waits. So the
// test is "reached", not "equals", or the panel would show Playing for ever.
bool DiscAtEnd(const DiscTable& disc);

}  // namespace kesp
