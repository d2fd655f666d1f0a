#include "app/main_loop.h"

namespace kesp {

void RunPlayer(Player& player, const std::string& /*startMode*/, std::string& /*alarmTime*/) {
  MouseRegs show{kMouseShow, 0, 0, 0};
  player.mouse.MouseCall(show);
  while (!player.platform.pump.QuitRequested()) {
    player.timer.Deliver();
    int16_t clicked = 0, x = 0, y = 0;
    player.mouse.PollMouse(clicked, x, y);
    player.Rest();
  }
  player.tones.PlayClick();
  player.pages.ShowTitleScreen();
  player.pages.ShowInfoLines();
}

}  // namespace kesp
