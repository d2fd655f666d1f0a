#include "app/player.h"

namespace kesp {

Player::Player(Platform& p)
    : platform(p),
      // The title screen switches the timer event off and the display back
      // to the text mode (the window goes). Before the main loop has set the
      // event up there is nothing to switch off, and Off() on an event that
      // was never on does nothing.
      pages(screen,
            [this] {
              timer.Off();
              // Closing the display cannot fail.
              if (surface.graphics) (void)SetMode(surface, platform.display, 0);
            }),
      cd(p.multiplex),
      mouse(p.mouseDriver),
      timer(p.clock),
      tones(p.speaker, p.clock) {
  // Every wait of the platform shows the frame as it stands first.
  platform.pump.SetBeforeWait([this] { Present(); });
}

Player::~Player() { platform.pump.SetBeforeWait({}); }

void Player::Present() {
  const PointerOverlay pointer =
      platform.mouseDriver != nullptr ? platform.mouseDriver->Pointer() : PointerOverlay{};
  PresentSurface(surface, platform.display, pointer);
}

void Player::FollowWindowTitle() {
  if (!surface.graphics) return;
  const int track = state.SessionActive == 1 ? disc.CurrentTrack : 0;
  WindowTitleState now{track, disc.LastTrack, disc.DiscLengthSec};
  if (now.track == windowTitle.track && now.lastTrack == windowTitle.lastTrack &&
      now.discLengthSec == windowTitle.discLengthSec)
    return;
  windowTitle = now;
  DiscTitleTexts trackTexts, album;
  if (track > 0 && platform.discTexts) {
    trackTexts = platform.discTexts(track);
    if (!trackTexts.title.empty() && trackTexts.performer.empty()) album = platform.discTexts(0);
  }
  platform.display.SetTitle(WindowTitle(track, trackTexts, album));
}

void Player::Rest() { platform.pump.WaitForTickOrInput(); }

bool Player::TopOfPass() {
  timer.Deliver();
  FollowWindowTitle();
  return platform.pump.QuitRequested();
}

}  // namespace kesp
