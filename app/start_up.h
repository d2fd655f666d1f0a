// The program's start: the CD check and the command-line decision, and the
// paths the command line serves on the text screen before the program ends
// (stop the disc, start a track, the usage text, the missing-extension message).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/text_pages.h"
#include "cd/audio.h"
#include "cd/disc_table.h"

namespace kesp {

// The start-up's variables; all empty at program start.
struct StartUpState {
  std::string StartMode;  // "" for a plain start, "/P" to leave the playing disc playing
  std::string AlarmTime;  // hour in its first two characters, minute in its last two; never assigned
};

// What the command line asks for once the CD check has been made.
enum class CommandPath {
  OpenPanel,          // start mode ""
  OpenPanelKeepDisc,  // start mode "/P"
  Stop,               // "/S": stop the disc (or say that there is none)
  PlayNumber,         // a track number: start it and end
  Help,               // any other text beginning with "/"
  NoDriver,           // the CD layer cannot reach a drive: the message, whatever the command
};

// The command text: the tail without its leading blanks (character 32 only),
// letters a-z in capitals, cut at a carriage return or a zero byte. Trailing
// blanks stay.
std::string FormCommandText(std::string_view commandTail);

// The decision, from the result `r` of the CD check and the command text.
CommandPath ChoosePath(int16_t r, std::string_view commandText);

class StartUp {
 public:
  // `driveBusy` (may be empty): whether a failed CD check met a drive
  // service that had no room, rather than none.
  StartUp(TextPages& screens, CdAudio& cd, DiscTable& table, std::function<bool()> driveBusy = {})
      : screens_(screens), screen_(screens.Screen()), cd_(cd), table_(table), driveBusy_(std::move(driveBusy)) {}

  // Runs the CD check and the command-line decision on `commandTail`. Returns
  // "" or "/P" when the panel is to open; on every other path it serves the
  // request on the text screen and returns nothing: the program is to end
  // (exit code 0) with that screen showing.
  std::optional<std::string> ReadCommandLine(std::string_view commandTail);

  void RunStopPath(int16_t r);
  void RunNumberPath(std::string_view commandText);

 private:
  TextPages& screens_;
  TextScreen& screen_;
  CdAudio& cd_;
  DiscTable& table_;
  std::function<bool()> driveBusy_;
};

}  // namespace kesp
