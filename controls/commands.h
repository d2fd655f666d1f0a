// The command readers: each pass of a loop takes one command code from here.
// A click on a control and the control's key give the same code, so the loops
// never know which device a command came from.
//
// Codes: " " (none), "Q" quit, "E" (no action), "S" stop, "P" play, "A" pause
// and resume, "N" random play, "F" forward 10 s, "B" back 10 s, "R" repeat
// mode, "G" programme, "T" clock on and off, "Z" the small picture, and "1" to
// "21" a track (decimal, no leading zero; not checked against the disc).
#pragma once

#include <cstdint>
#include <string>

#include "controls/panel_context.h"

namespace kesp {

// The 21 track keys, for tracks 1 to 21 in this order: the digit row of a US
// keyboard, unshifted then shifted, then shifted minus.
constexpr const char* kTrackKeys = "1234567890!@#$%^&*()_";

// The main panel's reader. Returns "Q" at once when the host asked the
// program to end (window closed, SIGINT, SIGTERM), so every loop ends through
// the quit path. Otherwise polls the mouse (which also sets the pointer
// shape) and takes at most one waiting key; a key that means a command
// overrides the click of the same pass, and one that means nothing clears
// AlarmDue and leaves the click's code. A click on the position slider gives
// no code: while SessionActive is 1 and the audio is not paused it seeks the
// current track to the clicked place and moves the knob there. Never waits.
[[nodiscard]] std::string ReadCommand(PanelContext& panel, int16_t SessionActive, int16_t& AlarmDue);

// The programming screen's reader, where the keypad stands copied at the top
// of the panel: " ", "S", "P" or a track "1" to "21", from a click (the
// copy's keys, the Stop and Play buttons) or a key (S, P, the track keys);
// other keys are ignored. Sets the pointer to the hand over those areas.
// Returns "S" at once when the host asked the program to end, which closes
// the screen without keeping the sequence, so the loop above can quit.
[[nodiscard]] std::string ReadProgramCommand(PanelContext& panel);

}  // namespace kesp
