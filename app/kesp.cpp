/*
 * Runs the program from command tail to exit code. StartUp reads the tail first, and only a start
 * mode leads on to the graphics and the player's loops.
 */
#include "app/kesp.h"

#include "app/main_loop.h"
#include "app/panel_start.h"
#include "app/player.h"
#include "app/start_up.h"

namespace kesp {

int RunKesp(Platform& platform, std::string_view commandTail) {
  Player player(platform);
  StartUp startUp(player.pages, player.cd, player.disc, platform.driveBusy);
  // Without a start mode the panel is never opened, and control goes straight to the text screen.
  if (const auto startMode = startUp.ReadCommandLine(commandTail)) {
    player.startUp.StartMode = *startMode;
    if (platform.panelOpens) platform.panelOpens();
    // When this fails the loops are skipped, but the text screen is still shown.
    if (StartGraphics(player)) {
      RunPlayer(player, player.startUp.StartMode, player.startUp.AlarmTime);
    }
  }
  player.screen.SetColour(kGrey);
  player.screen.ShowOn(platform.textOutput);
  return 0;
}

GnuOption ReadGnuOption(int argc, const char* const* argv) {
  if (argc != 2) return GnuOption::kNone;
  const std::string_view arg = argv[1];
  if (arg == "--help" || arg == "-h") return GnuOption::kHelp;
  if (arg == "--version") return GnuOption::kVersion;
  return GnuOption::kNone;
}

}  // namespace kesp
