/*
 * Carries out the panel's commands by changing the drawings, the player's state and, where needed,
 * the drive. SessionActive is the shared gate: ShowPlayState sets it, StopPlay clears it, and
 * pausing, skipping and repeat do nothing without it. PausePlay holds control in a loop of its
 * own, which ends through ResumePlay, StopPlay, a disc wait or quitting.
 */
#include "app/actions.h"

#include "app/follow_drive.h"
#include "app/mode_window.h"
#include "app/no_disc.h"
#include "controls/buttons.h"
#include "controls/commands.h"
#include "panel/panel_parts.h"
#include "panel/places.h"

namespace kesp {

// The zero test keeps a table without a length from counting as ended, since 0 >= -1 would hold.
// With a length of 3000 the result turns true at 49:59, second 2999.
bool DiscAtEnd(const DiscTable& disc) {
  return disc.DiscLengthSec > 0 && disc.DiscMin * 60 + disc.DiscSec >= disc.DiscLengthSec - 1;
}

void ShowPlayState(Player& p, Origin origin) {
  ShowBarGrid(p.surface, p.mouse, p.lower);
  PointerHidden hide(p.mouse);
  if (origin == Origin::kPanel) p.tones.PlayClick();
  DrawButtonPressed(p.surface, kPlayButtonX);
  DrawPlaySymbol(p.surface);
  p.state.Playing = 1;
  p.state.SessionActive = 1;
}

void StopPlay(Player& p, Origin origin) {
  // A second stop, or one after the wait for a disc has ended the session, draws and sends
  // nothing.
  if (p.state.SessionActive == 0) return;
  PointerHidden hide(p.mouse);
  DrawButtonPressed(p.surface, kPlayButtonX);
  EraseSymbols(p.surface);
  if (origin == Origin::kPanel) (void)p.cd.CdStop();
  DrawKeypadKeys(p.panel, 0);
  RaiseAllButtons(p.surface);
  ClearRepeatLabel(p.surface);
  if (origin == Origin::kPanel) p.tones.PlayClick();
  SpectrumStep(p.panel, 1);
  p.state.Playing = 0;
  p.state.RepeatMode = 0;
  // FollowDriveInPlayOrder reads this after a pause to tell a stop from a resume.
  p.state.SessionActive = 0;
  ResetReadout(p.surface, p.mouse);
  ResetSlider(p.surface);
}

Flow PausePlay(Player& p, Origin origin) {
  if (p.state.SessionActive == 0) return Flow::kGoOn;
  {
    // The block ends the hiding before the loop, so the pointer can be used during the pause.
    PointerHidden hide(p.mouse);
    if (origin == Origin::kPanel) {
      (void)p.cd.CdPause();
      p.tones.PlayClick();
    }
    DrawButtonPressed(p.surface, kPauseButtonX);
    DrawPauseSymbol(p.surface, 10);
    SpectrumStep(p.panel, 1);
  }
  // While paused the position is not read: the readouts, keypad and bars
  // stand as they are; the clock goes on.
  for (;;) {
    if (p.TopOfPass()) return Flow::kQuit;
    p.state.Command = ReadCommand(p.panel, p.state.SessionActive, p.state.AlarmDue);
    const char c = p.state.Command[0];
    if (c == 'P' || c == 'A') {
      ResumePlay(p);
      break;
    }
    if (c == 'Q') return Flow::kQuit;
    if (c == 'S') {
      StopPlay(p);
      break;
    }
    const int16_t drive = p.cd.CdInit();
    // DiscChanged is asked only after a 0 answer, as it needs a ready drive. It also takes the
    // media flag, so a true result must lead to WaitForDisc here.
    if (drive == kDriveNotReady || (drive == 0 && DiscChanged(p))) {
      if (WaitForDisc(p) == Flow::kQuit) return Flow::kQuit;
      break;
    }
    // Resumed or stopped by another program: the panel follows.
    if (drive == 0 && FollowDriveWhilePaused(p)) break;
    // Only an idle pass rests; after another command the next pass follows at once.
    if (c == ' ') p.Rest();
  }
  p.mouse.ShowPointer();
  return Flow::kGoOn;
}

void ResumePlay(Player& p, Origin origin) {
  PointerHidden hide(p.mouse);
  if (origin == Origin::kPanel) p.tones.PlayClick();
  DrawPauseSymbol(p.surface, 1);
  if (origin == Origin::kPanel) (void)p.cd.CdContinue();
  DrawButtonRaised(p.surface, kPauseButtonX);
}

void SkipForward(Player& p) {
  if (p.state.SessionActive == 0) return;
  const int elapsed = p.disc.TrackMin * 60 + p.disc.TrackSec;
  // The jump always leaves more than 5 seconds of the track. In a track of 200 seconds, 184 goes
  // to 194, while 185 does nothing and sounds no click.
  if (elapsed < p.disc.TrackLengthSecOf(p.disc.CurrentTrack) - 15) {
    p.tones.PlayClick();
    (void)p.cd.CdPlay(p.disc.CurrentTrack, static_cast<int16_t>(elapsed + 10), -1);
  }
}

void SkipBack(Player& p) {
  if (p.state.SessionActive == 0) return;
  p.tones.PlayClick();
  const int elapsed = p.disc.TrackMin * 60 + p.disc.TrackSec;
  // Stops at the track's start instead of entering the one before: 25 goes to 15, 7 goes to 0.
  const int to = elapsed > 10 ? elapsed - 10 : 0;
  (void)p.cd.CdPlay(p.disc.CurrentTrack, static_cast<int16_t>(to), -1);
}

void CycleRepeat(Player& p) {
  if (p.state.SessionActive == 0) return;
  PointerHidden hide(p.mouse);
  p.tones.PlayClick();
  p.state.RepeatMode = static_cast<int16_t>(p.state.RepeatMode + 1);
  // Wraps 3 to 0, so the default case below is the off state.
  if (p.state.RepeatMode > 2) p.state.RepeatMode = 0;
  switch (p.state.RepeatMode) {
    case 1:
      DrawRepeatOneLabel(p.surface);
      DrawButtonPressed(p.surface, kRepeatButtonX);
      break;
    case 2:
      // The button stays pressed.
      DrawRepeatAllLabel(p.surface);
      break;
    default:
      ClearRepeatLabel(p.surface);
      DrawButtonRaised(p.surface, kRepeatButtonX);
      break;
  }
}

void ToggleClock(Player& p) {
  p.state.ClockOff = static_cast<int16_t>(1 - p.state.ClockOff);
  if (p.state.ClockOff == 1) {
    // Held, the alarm is not tested either.
    p.timer.Hold();
    PointerHidden hide(p.mouse);
    FillBox(p.surface, kClockStrip, 11);
  } else {
    // A second that fell due while held is delivered at the next delivery point.
    p.timer.On();
  }
}

// Exclusive-or drawing undoes itself when repeated, so the same call both shows and hides the
// picture.
void TogglePicture(Player& p) {
  PointerHidden hide(p.mouse);
  // The built-in picture fits the bar; nothing records whether it shows, so
  // a put that failed would simply leave the bar as it was.
  (void)PutBitmap(p.surface, kSmallPictureAt, BitmapWords(p.images.SmallImage), BitmapAction::Xor);
}

}  // namespace kesp
