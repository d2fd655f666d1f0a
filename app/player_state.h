// The player's own variables: the state of the main loop and of its inner
// loops (pause, programmed and random play, the wait for a disc). All start
// at 0 or empty when the player starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/places.h"
#include "panel/surface.h"

namespace kesp {

// The saved keypad area (kKeypadImageArea) and the tray area
// (kTrayImageArea), as PlanarBitmaps of 136 × 65 and 61 × 33 pixels, with the
// room the player has always reserved for them: each holds its area exactly.
constexpr size_t kKeypadImageWords = 2212;
constexpr size_t kTrayImageWords = 531;

struct PlayerState {
  int16_t SessionActive = 0;    // 1 in normal, programmed or random play, also paused
  int16_t Playing = 0;          // 1 while the main loop watches normal play
  int16_t RememberedTrack = 0;  // the track that repeat-one plays again
  int16_t ForceRefresh = 0;     // the next RefreshTrackDisplay redraws keypad and track
  std::string Command = " ";    // the command code of this pass
  int16_t ClockOff = 0;         // 1 while the clock is switched off
  int16_t RepeatMode = 0;       // 0 off, 1 one track, 2 all
  int16_t AlarmDue = 0;         // set by the clock at the alarm time
  int16_t TrayOpen = 0;         // 1 while the tray is drawn open
  uint32_t DiscsRead = 0;       // discs the wait for a disc has read so far
  std::vector<uint16_t> KeypadImage = std::vector<uint16_t>(kKeypadImageWords);
  std::vector<uint16_t> TrayImage = std::vector<uint16_t>(kTrayImageWords);

  // Programmed and random play.
  std::string ProgramList;   // two digits an entry, "01" to "21", at most 21 entries
  int16_t ProgramPos = 0;    // character position (from 1) of the entry playing
  int16_t ProgramTrack = 0;  // the track of that entry
  int16_t RandomTrack = 0;   // the track random play chose last
};

// How a loop, an action or a command ends. kGoOn: the caller goes on (after
// a command, with the loop's next pass). kEndLoop: the command ends the inner
// loop that took it, whose own ending then runs (a stop in programmed play).
// kQuit: the user quit; every loop returns at once, up to RunPlayer, which
// runs the quit path. A Flow is never dropped: a lost kQuit would keep the
// program running.
enum class [[nodiscard]] Flow { kGoOn, kEndLoop, kQuit };

}  // namespace kesp
