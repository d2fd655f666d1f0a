// The kesp program: the player on the SDL binding and the socket client to
// the drive service. The command tail is every argument joined by single
// blanks, as DOS would have handed it over; --help, -h and --version are
// answered on top of it when one of them is the whole command line.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/kesp.h"
#include "app/text_pages.h"
#include "app/text_screen.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_mouse.h"
#include "platform/sdl/sdl_speaker.h"
#include "platform/sdl/terminal_text.h"
#include "platform/wire/panel_beacon.h"
#include "platform/wire/socket_multiplex.h"
#include "platform/wire/wire.h"

namespace {

// The speaker opens its sound device at the first tone, so that the
// command-line paths, which sound none, never probe for one.
class SpeakerOnDemand : public kesp::Speaker {
 public:
  void Queue(const kesp::ToneEntry& entry) override { Open().Queue(entry); }
  void Stop() override {
    if (speaker_) speaker_->Stop();
  }

 private:
  kesp::SdlSpeaker& Open() {
    if (!speaker_) speaker_ = std::make_unique<kesp::SdlSpeaker>();
    return *speaker_;
  }
  std::unique_ptr<kesp::SdlSpeaker> speaker_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kesp;

  TerminalText output = TerminalText::ForStdout();
  switch (ReadGnuOption(argc, argv)) {
    case GnuOption::kVersion:
      std::printf("kesp (KESP) %s\n", KESP_VERSION);
      return 0;
    case GnuOption::kHelp: {
      // The usage text needs no drive, so it is shown even without a service.
      TextScreen screen;
      TextPages pages(screen);
      pages.ShowHelpScreen();
      screen.ShowOn(output);
      return 0;
    }
    case GnuOption::kNone:
      break;
  }

  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }

  SdlClock clock;
  SdlDisplay display;
  SdlMouse mouse;
  SdlEventPump pump(clock, &mouse, &display);
  SpeakerOnDemand speaker;
  SocketMultiplex multiplex;  // the service's socket by the wire's path rules
  // The command-line paths end promptly however slowly a service answers:
  // three seconds of waiting in all, after which every call fails at once.
  // The panel, which polls on and on, has no such limit.
  multiplex.LimitTotalWait(std::chrono::seconds(3));
  // The open panel answers the desktop's "raise" (through the drive service)
  // on a socket beside the service's.
  PanelBeacon beacon;
  display.SetRaiseRequests([&beacon] { return beacon.TakeRaiseRequest(); });
  Platform platform{display, &mouse, pump, pump, speaker, clock, output, multiplex,
                    [&multiplex, &beacon] {
                      multiplex.LiftTotalWait();
                      (void)beacon.Listen(wire::PanelSocketPath());  // no beacon: the panel cannot be raised
                    },
                    [&multiplex] { return multiplex.ServiceBusy(); },
                    [&multiplex](int track) { return multiplex.AskDiscTexts(track); }};
  return RunKesp(platform, tail);
}
