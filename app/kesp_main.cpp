// The kesp program: the player's command line on this host. The command tail
// is every argument joined by single blanks, as DOS would have handed it over;
// --help, -h and --version are answered on top of it, as GNU programs do.
// Every way out ends with exit code 0, and no way out stops a playing disc
// except "/S".
#include <cstdio>
#include <string>
#include <string_view>

#include "app/start_up.h"
#include "app/text_pages.h"
#include "cd/audio.h"
#include "cd/disc_table.h"
#include "platform/wire/socket_multiplex.h"
#include "platform/sdl/terminal_text.h"

int main(int argc, char** argv) {
  using namespace kesp;

  TerminalText output = TerminalText::ForStdout();
  TextScreen screen;
  // No timer event exists before the main loop, so the title screen has none
  // to switch off.
  TextPages screens(screen);

  std::string tail;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::printf("kesp (KESP) %s\n", KESP_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      // The usage text needs no drive, so it is shown even without a service.
      screens.ShowHelpScreen();
      screen.ShowOn(output);
      return 0;
    }
    if (i > 1) tail += ' ';
    tail += arg;
  }

  SocketMultiplex multiplex;  // the service's socket by the wire's path rules
  CdAudio cd(multiplex);
  DiscTable table;
  StartUpState state;
  StartUp startUp(screens, cd, table);

  if (const auto startMode = startUp.ReadCommandLine(tail)) {
    state.StartMode = *startMode;
    // The panel is not part of this program yet: a start that would open it
    // ends the way quitting the panel does, with the title screen and the
    // information lines, the disc left as it is.
    screens.ShowTitleScreen();
    screens.ShowInfoLines();
  }
  screen.SetColour(kGrey);
  screen.ShowOn(output);
  return 0;
}
