// The replay script: plain text, one step a line; a line whose first
// character past the blanks is "#" is a comment.
//   wait S          let S seconds of virtual time pass while the player runs
//   key KEY         type a key: any one character (P, !, #, ...) or a name
//                   (space, tab, Enter, Backspace, Esc, Right, Left, Up, Down,
//                   F1-F10, Alt+Z, Ctrl+F2, ...)
//   move X Y        move the pointer to panel pixel (X, Y)
//   click X Y       left press and release there
//   eject           take the disc out of the drive
//   insert DISC     put a disc in (demo, tracks:S,S,..., IMAGE.cue)
//   shot NAME       write NAME.png (as seen) and NAME.pgm (colour numbers)
//   close           close the window (as the user's close button does)
// Steps that act on the drive from outside the player, as other programs do
// (the command line from another terminal, the desktop's media keys):
//   drive play START FRAMES   play FRAMES frames from START (MM:SS:FF or an absolute frame)
//   drive stop                a full stop (the resume point goes too)
//   drive pause               pause a playing drive
//   drive resume              resume a paused drive
//   drive fail N              the drive answers nothing for the next N calls
//   drive ok                  the drive answers again at once
//   service restart DISC      the drive service comes back anew with DISC
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesp::replay {

struct Step {
  enum class Kind {
    kWait, kKey, kMove, kClick, kEject, kInsert, kShot, kClose,
    kDrivePlay, kDriveStop, kDrivePause, kDriveResume, kDriveFail, kDriveOk, kServiceRestart,
  };
  Kind kind = Kind::kWait;
  int line = 0;         // where it stands in the script, from 1
  double seconds = 0;   // wait
  std::string key;      // key: as the keyboard poll returns it
  int x = 0, y = 0;     // move, click
  std::string text;     // insert, service restart: the disc; shot: the name
  uint32_t start = 0;   // drive play: the absolute frame to start at
  uint32_t frames = 0;  // drive play: how many; drive fail: how many calls
};

// Reads the whole script. False with "line N: what is wrong" in `error` at
// the first bad line; nothing of the script has run then.
[[nodiscard]] bool ParseScript(std::string_view script, std::vector<Step>& steps, std::string& error);

}  // namespace kesp::replay
