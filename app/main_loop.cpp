#include "app/main_loop.h"

#include <string>

#include "app/actions.h"
#include "app/command_table.h"
#include "app/follow_drive.h"
#include "app/no_disc.h"
#include "app/program_play.h"
#include "controls/buttons.h"
#include "controls/commands.h"
#include "panel/clock_face.h"
#include "panel/places.h"
#include "platform/sleep.h"

namespace kesp {

namespace {

// Here as in every loop the drive's answers to play and stop requests are not
// looked at: the panel changes as if each had succeeded.

// The repeat rules, when the track has changed or the disc is at its end.
// False when they stopped play: the readout then stays at the stopped 01 00 00.
bool ApplyRepeatRule(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  const bool atEnd = DiscAtEnd(disc);
  if (disc.CurrentTrack == st.RememberedTrack && !atEnd) return true;
  switch (st.RepeatMode) {
    case 0:
      if (atEnd) {
        StopPlay(p);
        return false;
      }
      break;
    case 1:
      (void)p.cd.CdPlay(st.RememberedTrack, 0, -1);
      disc.CurrentTrack = st.RememberedTrack;
      break;
    case 2:
      if (atEnd) {
        (void)p.cd.CdPlay(1, 0, -1);
        disc.CurrentTrack = 1;
      }
      break;
    default:
      break;
  }
  return true;
}

// "P": only while stopped, play from the first track.
void PlayFromTheStart(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  if (st.SessionActive != 0) return;
  st.ForceRefresh = 1;
  disc.CurrentTrack = 1;
  RefreshTrackDisplay(p.panel, 1, disc.LastTrack, 1);
  ShowPlayState(p);
  (void)p.cd.CdPlay(1, 0, -1);
}

// "R": the track playing now is the one that repeat-one plays again.
void RememberTrackAndCycleRepeat(Player& p) {
  p.state.RememberedTrack = p.disc.CurrentTrack;
  CycleRepeat(p);
}

// A track number chosen on the keypad or with its key; this works while
// stopped and while playing.
void PlayChosenTrack(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  const int n = std::stoi(st.Command);
  if (n > disc.LastTrack) return;
  disc.CurrentTrack = static_cast<int16_t>(n);
  st.ForceRefresh = 1;
  ShowPlayState(p);
  RefreshTrackDisplay(p.panel, disc.CurrentTrack, disc.LastTrack, 1);
  (void)p.cd.CdPlay(disc.CurrentTrack, 0, -1);
  SpectrumStep(p.panel, 1);
  st.RememberedTrack = disc.CurrentTrack;
}

// The main loop's commands. "E", " " and every other code do nothing ("E"
// still counts as a command for the alarm).
constexpr CommandEntry kMainCommands[] = {
    {'Q', Quit},
    {'S', GoOn<StopPlay>},
    {'P', GoOn<PlayFromTheStart>},
    {'A', PausePlay},
    {'N', PlayRandom},
    {'F', GoOn<SkipForward>},
    {'B', GoOn<SkipBack>},
    {'R', GoOn<RememberTrackAndCycleRepeat>},
    {'G', PlayProgram},
    {kTrackNumber, GoOn<PlayChosenTrack>},
    {'T', GoOn<ToggleClock>},
    {'Z', GoOn<TogglePicture>},
};

// The one way out of the player, run once, after whichever loop the user
// quit from has returned: the click, the title screen (which switches the
// timer event off) and the information lines. The disc is left as it is.
void QuitPlayer(Player& p) {
  p.tones.PlayClick();
  p.pages.ShowTitleScreen();
  p.pages.ShowInfoLines();
}

// One pass of the main loop.
Flow Pass(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  if (p.TopOfPass()) return Flow::kQuit;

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
    if (ApplyRepeatRule(p)) {
      RefreshTrackDisplay(p.panel, disc.CurrentTrack, disc.LastTrack, st.ForceRefresh);
      st.ForceRefresh = 0;
    }
  }
  if (st.AlarmDue == 1 && st.SessionActive == 1) StopPlay(p);
  st.Command = ReadCommand(p.panel, st.SessionActive, st.AlarmDue);
  if (RunCommand(kMainCommands, p) == Flow::kQuit) return Flow::kQuit;
  // Any command acknowledges the alarm.
  if (st.AlarmDue == 1 && st.Command != " ") st.AlarmDue = 0;
  if (st.Command == " ") p.Rest();
  return Flow::kGoOn;
}

}  // namespace

void RunPlayer(Player& p, const std::string& startMode, std::string& alarmTime) {
  PlayerState& st = p.state;
  // An interval of one second is always taken.
  (void)p.timer.Setup(1, [&p, &alarmTime] {
    ClockTick(p.surface, p.mouse, p.platform.clock, p.tones, alarmTime, p.state.AlarmDue);
  });
  // The storage holds the area exactly, so the capture cannot fail.
  (void)CaptureBitmap(p.surface, kTrayImageArea, st.TrayImage);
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
    (void)p.cd.CdStop();
  }
  DrawKeypadKeys(p.panel, 1);
  p.mouse.ShowPointer();
  p.timer.On();
  while (Pass(p) == Flow::kGoOn) {
  }
  QuitPlayer(p);
}

}  // namespace kesp
