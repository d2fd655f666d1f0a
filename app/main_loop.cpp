#include "app/main_loop.h"

#include <string>

#include "app/actions.h"
#include "app/follow_drive.h"
#include "app/no_disc.h"
#include "app/program_play.h"
#include "controls/buttons.h"
#include "controls/commands.h"
#include "panel/clock_face.h"
#include "platform/sleep.h"

namespace kesp {

namespace {

// The repeat rules, when the track has changed or the disc is at its end.
void ApplyRepeatRule(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  const bool atEnd = DiscAtEnd(disc);
  if (disc.CurrentTrack == st.RememberedTrack && !atEnd) return;
  switch (st.RepeatMode) {
    case 0:
      if (atEnd) StopPlay(p);
      break;
    case 1:
      p.cd.CdPlay(st.RememberedTrack, 0, -1);
      disc.CurrentTrack = st.RememberedTrack;
      break;
    case 2:
      if (atEnd) {
        p.cd.CdPlay(1, 0, -1);
        disc.CurrentTrack = 1;
      }
      break;
    default:
      break;
  }
}

// A track number chosen on the keypad or with its key; this works while
// stopped and while playing.
void PlayChosenTrack(Player& p, int n) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  if (n > disc.LastTrack) return;
  disc.CurrentTrack = static_cast<int16_t>(n);
  st.ForceRefresh = 1;
  ShowPlayState(p);
  RefreshTrackDisplay(p.panel, disc.CurrentTrack, disc.LastTrack, 1);
  p.cd.CdPlay(disc.CurrentTrack, 0, -1);
  SpectrumStep(p.panel, 1);
  st.RememberedTrack = disc.CurrentTrack;
}

// Carries out the command of this pass, chosen by its first character.
Flow Dispatch(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  const char c = st.Command[0];
  switch (c) {
    case 'Q':
      return QuitPlayer(p);
    case 'S':
      StopPlay(p);
      break;
    case 'P':
      if (st.SessionActive == 0) {
        st.ForceRefresh = 1;
        disc.CurrentTrack = 1;
        RefreshTrackDisplay(p.panel, 1, disc.LastTrack, 1);
        ShowPlayState(p);
        p.cd.CdPlay(1, 0, -1);
      }
      break;
    case 'A':
      return PausePlay(p);
    case 'N':
      return PlayRandom(p);
    case 'F':
      SkipForward(p);
      break;
    case 'B':
      SkipBack(p);
      break;
    case 'R':
      st.RememberedTrack = disc.CurrentTrack;
      CycleRepeat(p);
      break;
    case 'G':
      return PlayProgram(p);
    case 'T':
      ToggleClock(p);
      break;
    case 'Z':
      TogglePicture(p);
      break;
    default:
      if (c >= '1' && c <= '9') PlayChosenTrack(p, std::stoi(st.Command));
      // "E", " " and anything else do nothing.
      break;
  }
  return Flow::kGoOn;
}

// One pass of the main loop.
Flow Pass(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  if (p.TopOfPass()) return QuitPlayer(p);

  // While the drive answers neither 0 nor 2 the loop keeps polling and
  // reads no input; the window still closes (the top of the pass).
  if (p.cd.CdInit() != 0) {
    if (p.cd.CdInit() == kDriveNotReady) return WaitForDisc(p);
    // Keys stay waiting meanwhile, so the rest is to the next tick only.
    p.platform.pump.WaitForTick();
    return Flow::kGoOn;
  }
  // A disc swapped, or a drive service that came back, is a new disc: shown
  // as if the tray had opened and closed on it.
  if (DiscChanged(p)) return WaitForDisc(p);
  disc.ReadPosition(p.cd);
  if (FollowDriveInMainLoop(p) == Flow::kQuit) return Flow::kQuit;
  if (st.Playing == 1) {
    ApplyRepeatRule(p);
    RefreshTrackDisplay(p.panel, disc.CurrentTrack, disc.LastTrack, st.ForceRefresh);
    st.ForceRefresh = 0;
  }
  if (st.AlarmDue == 1 && st.SessionActive == 1) StopPlay(p);
  st.Command = ReadCommand(p.panel, st.SessionActive, st.AlarmDue);
  if (Dispatch(p) == Flow::kQuit) return Flow::kQuit;
  // Any command acknowledges the alarm.
  if (st.AlarmDue == 1 && st.Command != " ") st.AlarmDue = 0;
  if (st.Command == " ") p.Rest();
  return Flow::kGoOn;
}

}  // namespace

void RunPlayer(Player& p, const std::string& startMode, std::string& alarmTime) {
  PlayerState& st = p.state;
  p.timer.Setup(1, [&p, &alarmTime] {
    ClockTick(p.surface, p.mouse, p.platform.clock, p.tones, alarmTime, p.state.AlarmDue);
  });
  CaptureBitmap(p.surface, At(121, 147), At(181, 179), st.TrayImage);
  p.disc.BuildTrackTable(p.cd);
  // The table is of the disc now in the drive: a change the start-up heard
  // of is this disc.
  p.cd.TakeMediaChanged();
  p.disc.ReadPosition(p.cd);
  if (startMode == "/P") {
    // A disc that moves within a second is playing: the panel shows it
    // without asking the drive to play. Otherwise the disc is left alone.
    const int16_t before = p.disc.TrackSec;
    SleepOneSecond(p.platform.clock, p.platform.pump, p.platform.keyboard, p.timer);
    p.disc.ReadPosition(p.cd);
    if (p.disc.TrackSec != before) {
      ShowPlayState(p);
      // What plays is the panel's own from now on, as if it had started it.
      p.cd.AdoptDrivePlay();
    }
  } else {
    p.cd.CdStop();
  }
  DrawKeypadKeys(p.panel, 1);
  p.mouse.ShowPointer();
  p.timer.On();
  while (Pass(p) == Flow::kGoOn) {
  }
}

}  // namespace kesp
