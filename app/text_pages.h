// The text-mode screens: the title screen, the information lines, the usage
// text and the messages of the command line. The quit path of the panel
// reuses the title screen and the information lines.
#pragma once

#include <functional>
#include <string>

#include "app/text_screen.h"

namespace kesp {

// Colours of the text palette that the screens use.
constexpr int kGrey = 7, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
              kLightMagenta = 13, kYellow = 14, kWhite = 15, kBlinkingLightMagenta = 29;

// The project's own artwork on the title screen and the maker line: code page
// 437 bytes, each logo line 47 characters of blanks and the block characters
// 219, 220 and 223.
extern const char* const kLogoLines[5];
extern const char kCreditLead[];  // first credit line, colour 15
extern const char kCreditName[];  // its name part, colour 9
extern const char kCreditSecond[];
extern const char kMakerLine[];

class TextPages {
 public:
  // `timerOff` switches the one-second timer event off; it is empty while the
  // event has not been set up (on the command-line paths).
  explicit TextPages(TextScreen& screen, std::function<void()> timerOff = {})
      : screen_(screen), timerOff_(std::move(timerOff)) {}

  void SetTimerOff(std::function<void()> timerOff) { timerOff_ = std::move(timerOff); }

  // Switches to the text screen and draws the title screen on it; leaves the
  // cursor at row 16, column 1 and the colour at 9.
  void ShowTitleScreen();
  // The information lines from the cursor on: eight rows, the maker line on
  // the seventh, the cursor one row below the last.
  void ShowInfoLines();
  // The title screen and the usage text.
  void ShowHelpScreen();
  // The title screen and the message that the CD-ROM extension is missing.
  void ShowNoDriverMessage();
  // In its place when the drive service is there but has no room for the
  // player: the user is to try again, not to start a service.
  void ShowDriveBusyMessage();

  TextScreen& Screen() { return screen_; }

 private:
  void DrawBar(int row);
  void DrawFrame(int top, int column, int inner, bool junction);

  TextScreen& screen_;
  std::function<void()> timerOff_;
};

}  // namespace kesp
