/*
 * Decides from the CD check and the command tail whether the panel opens, and serves other
 * requests on the text screen. ReadCommandLine runs CdInit first, shapes the tail, lets ChoosePath
 * pick, and then returns a start mode or prints a screen and returns nullopt. The check's result
 * also goes to RunStopPath, which needs it to tell an empty drive from a disc to stop. Each
 * printing path begins with the title screen, because that clears what stood before.
 */
#include "app/start_up.h"

#include "platform/basic_numbers.h"

namespace kesp {

std::string FormCommandText(std::string_view commandTail) {
  std::size_t i = 0;
  while (i < commandTail.size() && commandTail[i] == ' ') ++i;
  std::string text;
  for (; i < commandTail.size(); ++i) {
    char c = commandTail[i];
    if (c == '\r' || c == '\0') break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    text.push_back(c);
  }
  return text;
}

CommandPath ChoosePath(int16_t r, std::string_view commandText) {
  // An unreachable drive outranks the command text, so even "/?" leads to the driver message;
  // kDriveNotReady passes, since some paths work without a disc.
  if (r != 0 && r != kDriveNotReady) return CommandPath::NoDriver;
  if (commandText.empty()) return CommandPath::OpenPanel;
  const char first = commandText.front();
  if (first == '/') {
    // The whole text must match: trailing blanks survive FormCommandText, so "/p " arrives as "/P
    // " and gets the help text.
    if (commandText == "/P") return CommandPath::OpenPanelKeepDisc;
    if (commandText == "/S") return CommandPath::Stop;
    return CommandPath::Help;
  }
  if (first >= '1' && first <= '9') {
    // Without a disc the number is ignored and the panel opens as on a plain start.
    return r == kDriveNotReady ? CommandPath::OpenPanel : CommandPath::PlayNumber;
  }
  // Text such as "0" or "ABC" is ignored.
  return CommandPath::OpenPanel;
}

std::optional<std::string> StartUp::ReadCommandLine(std::string_view commandTail) {
  const int16_t r = cd_.CdInit();
  const std::string text = FormCommandText(commandTail);
  switch (ChoosePath(r, text)) {
    case CommandPath::OpenPanel:
      return std::string();
    case CommandPath::OpenPanelKeepDisc:
      return std::string("/P");
    case CommandPath::NoDriver:
      if (driveBusy_ && driveBusy_())
        screens_.ShowDriveBusyMessage();
      else
        screens_.ShowNoDriverMessage();
      return std::nullopt;
    case CommandPath::Stop:
      RunStopPath(r);
      return std::nullopt;
    case CommandPath::PlayNumber:
      RunNumberPath(text);
      return std::nullopt;
    case CommandPath::Help:
      screens_.ShowHelpScreen();
      return std::nullopt;
  }
  return std::nullopt;
}

void StartUp::RunStopPath(int16_t r) {
  screens_.ShowTitleScreen();
  if (r == kDriveNotReady) {
    for (int i = 0; i < 3; ++i) screen_.PrintLine("");
    screen_.SetColour(kLightGreen);
    screen_.MoveCursor(std::nullopt, 30);
    screen_.PrintLine("NO CD-disc in CD-ROM!");
    screen_.PrintLine("");
    screen_.PrintLine("");
  } else {
    // The stop's answer is not looked at: the information lines follow.
    (void)cd_.CdStop();
    screens_.ShowInfoLines();
  }
  screen_.SetColour(kGrey);
}

void StartUp::RunNumberPath(std::string_view commandText) {
  screens_.ShowTitleScreen();
  // Comes before the number is judged, because the limit below is read from table_.
  table_.BuildTrackTable(cd_);
  for (int i = 0; i < 3; ++i) screen_.PrintLine("");
  screen_.SetColour(kLightGreen);

  const double v = ReadNumber(commandText);
  screen_.MoveCursor(std::nullopt, 28);
  screen_.Print("Now playing NO.", false);
  screen_.SetColour(kLightMagenta);
  int16_t track;
  // Limited before rounding: with LastTrack 12, a 40 shows and plays 12, and a value too large for
  // int16_t is never rounded.
  if (v > table_.LastTrack) {
    screen_.PrintNumber(table_.LastTrack);
    track = table_.LastTrack;
  } else {
    screen_.PrintNumber(v);
    // The screen shows v unrounded while the drive gets a whole track: 2.5 plays track 2, 3.5
    // plays track 4.
    track = RoundHalfEven(v);
  }
  screen_.SetColour(kLightGreen);
  screen_.PrintLine(" song!");
  // The result is not looked at: a failing play still shows its message.
  (void)cd_.CdPlay(track, 0, -1);

  screen_.PrintLine("");
  screen_.PrintLine("");
  screen_.MoveCursor(std::nullopt, 22);
  screen_.PrintLine(kMakerLine);
  screen_.PrintLine("");
  screen_.SetColour(kGrey);
}

}  // namespace kesp
