#include "app/program_play.h"

#include <string>

#include "app/actions.h"
#include "app/command_table.h"
#include "app/follow_drive.h"
#include "app/mode_window.h"
#include "app/no_disc.h"
#include "controls/buttons.h"
#include "controls/commands.h"
#include "controls/program_screen.h"
#include "panel/places.h"
#include "platform/basic_numbers.h"
#include "platform/time_of_day.h"

namespace kesp {

namespace {

// As in the main loop, the answers to play requests are not looked at.

// The number in the two characters of the programme at `pos` (from 1).
int16_t EntryAt(const std::string& list, int pos) {
  if (pos < 1 || static_cast<size_t>(pos) > list.size()) return 0;
  return static_cast<int16_t>(ReadNumber(std::string_view(list).substr(static_cast<size_t>(pos - 1), 2)));
}

int16_t Entries(const std::string& list) { return static_cast<int16_t>(list.size() / 2); }
int16_t EntryNumber(int pos) { return static_cast<int16_t>(pos / 2 + 1); }

// "A" in either loop: the pause, after which a stop from the pause ends the
// loop and a resume goes on with it.
Flow PauseInLoop(Player& p) {
  if (PausePlay(p) == Flow::kQuit) return Flow::kQuit;
  return p.state.SessionActive == 0 ? Flow::kEndLoop : Flow::kGoOn;
}

// A number in programmed play picks an entry of the programme, not a track
// of the disc.
Flow PlayEntry(Player& p) {
  PlayerState& st = p.state;
  const int n = std::stoi(st.Command);
  if (n > Entries(st.ProgramList)) return Flow::kGoOn;
  st.ProgramPos = static_cast<int16_t>(2 * n - 1);
  st.ForceRefresh = 1;
  st.ProgramTrack = EntryAt(st.ProgramList, st.ProgramPos);
  p.disc.CurrentTrack = st.ProgramTrack;
  RefreshTrackDisplay(p.panel, EntryNumber(st.ProgramPos), Entries(st.ProgramList), st.ForceRefresh);
  st.ForceRefresh = 0;
  ShowPlayState(p);
  (void)p.cd.CdPlay(st.ProgramTrack, 0, -1);
  SpectrumStep(p.panel, 1);
  return Flow::kGoOn;
}

// A number in random play plays that track; random play goes on after it.
Flow PlayTrackAtRandom(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  const int n = std::stoi(st.Command);
  if (n > disc.LastTrack) return Flow::kGoOn;
  disc.CurrentTrack = static_cast<int16_t>(n);
  st.ForceRefresh = 1;
  RefreshTrackDisplay(p.panel, disc.CurrentTrack, disc.LastTrack, 1);
  (void)p.cd.CdPlay(disc.CurrentTrack, 0, -1);
  SpectrumStep(p.panel, 1);
  st.RandomTrack = disc.CurrentTrack;
  return Flow::kGoOn;
}

// Programmed play's commands. " ", "E", "P", "N" and "G" do nothing.
constexpr CommandEntry kProgrammeCommands[] = {
    {'Q', Quit},
    {'S', EndLoop},
    {'A', PauseInLoop},
    {'F', GoOn<SkipForward>},
    {'B', GoOn<SkipBack>},
    {'T', GoOn<ToggleClock>},
    {'Z', GoOn<TogglePicture>},
    {'R', GoOn<CycleRepeat>},
    {kTrackNumber, PlayEntry},
};

// Random play's commands: "N" ends it like "S". " ", "E", "P", "G" and "R"
// do nothing; the repeat mode cannot be cycled in random play.
constexpr CommandEntry kRandomCommands[] = {
    {'Q', Quit},
    {'S', EndLoop},
    {'N', EndLoop},
    {'A', PauseInLoop},
    {'F', GoOn<SkipForward>},
    {'B', GoOn<SkipBack>},
    {'T', GoOn<ToggleClock>},
    {'Z', GoOn<TogglePicture>},
    {kTrackNumber, PlayTrackAtRandom},
};

// Runs this pass's command of an inner loop: kGoOn when the loop goes on
// with the end of its pass.
Flow RunLoopCommand(std::span<const CommandEntry> table, Player& p) {
  p.state.Command = ReadCommand(p.panel, p.state.SessionActive, p.state.AlarmDue);
  return RunCommand(table, p);
}

enum class PassEnd {
  kGoOn,
  kDiscGone,        // no disc: the loop ends and the wait for a disc follows
  kDiscChanged,     // another disc, or a drive service that came back: likewise
  kEndedElsewhere,  // another program stopped the drive or chose another track
  kQuit,
};

// The end of a pass of either loop: the alarm is acknowledged (it does not
// end programmed or random play; every command, none included, clears it),
// the drive is polled and what other programs did to it is followed, and an
// idle pass rests. `track` is the one the loop plays.
PassEnd EndOfPass(Player& p, int16_t track) {
  if (p.state.AlarmDue == 1) p.state.AlarmDue = 0;
  const int16_t drive = p.cd.CdInit();
  if (drive == kDriveNotReady) return PassEnd::kDiscGone;
  if (drive == 0) {
    if (DiscChanged(p)) return PassEnd::kDiscChanged;
    switch (FollowDriveInPlayOrder(p, track)) {
      case PlayOrderFollow::kEnded:
        return PassEnd::kEndedElsewhere;
      case PlayOrderFollow::kQuit:
        return PassEnd::kQuit;
      case PlayOrderFollow::kGoOn:
        break;
    }
  }
  if (p.state.Command == " ") p.Rest();
  return PassEnd::kGoOn;
}

// The drive reports a track other than the one the loop plays, and not the
// next one on the disc, which the loop's track runs into by itself: another
// program chose it since the last pass. Judged from the position read at the
// top of the pass, before the loop's rule for the next track would take the
// change for its own. `track` 0: the loop has not started a track yet.
bool OtherTrackChosen(const Player& p, int16_t track) {
  const int16_t now = p.disc.CurrentTrack;
  return track != 0 && now != track && now != track + 1 && !DiscAtEnd(p.disc);
}

// How a loop's pass ended, for the end of the loop: true when the loop ends.
bool LeaveLoop(PassEnd end, bool& discChanged, Origin& endedBy) {
  switch (end) {
    case PassEnd::kGoOn:
      return false;
    case PassEnd::kDiscChanged:
      discChanged = true;
      return true;
    case PassEnd::kEndedElsewhere:
      endedBy = Origin::kElsewhere;
      return true;
    default:
      return true;
  }
}

}  // namespace

Flow PlayProgram(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  if (st.SessionActive == 1) return Flow::kGoOn;
  const uint32_t discsBefore = st.DiscsRead;
  bool discChanged = false;
  Origin endedBy = Origin::kPanel;
  EditProgram(p.panel, p.tones, st.KeypadImage, st.ProgramList);
  if (p.platform.pump.QuitRequested()) return Flow::kQuit;

  if (p.cd.CdInit() != kDriveNotReady && !st.ProgramList.empty()) {
    st.ForceRefresh = 1;
    st.ProgramTrack = 0;
    st.ProgramPos = -1;
    ShowPlayState(p);
    {
      // The Program button stays pressed as the programming screen left it.
      PointerHidden hide(p.mouse);
      DrawButtonRaised(p.surface, kPlayButtonX);
    }
    for (;;) {
      if (p.TopOfPass()) return Flow::kQuit;
      disc.ReadPosition(p.cd);
      if (OtherTrackChosen(p, st.ProgramTrack)) {
        endedBy = Origin::kElsewhere;
        break;
      }
      if (st.ProgramTrack != disc.CurrentTrack || DiscAtEnd(disc)) {
        st.ProgramPos = static_cast<int16_t>(st.ProgramPos + 2);
        const int length = static_cast<int>(st.ProgramList.size());
        bool done = false;
        switch (st.RepeatMode) {
          case 1:
            // The same entry again; on the very first pass there is none yet.
            if (st.ProgramPos > 1) st.ProgramPos = static_cast<int16_t>(st.ProgramPos - 2);
            break;
          case 2:
            if (st.ProgramPos > length) st.ProgramPos = 1;
            break;
          default:
            done = st.ProgramPos > length;
            break;
        }
        if (done) break;
        st.ProgramTrack = EntryAt(st.ProgramList, st.ProgramPos);
        disc.CurrentTrack = st.ProgramTrack;
        (void)p.cd.CdPlay(st.ProgramTrack, 0, -1);
      }
      RefreshTrackDisplay(p.panel, EntryNumber(st.ProgramPos), Entries(st.ProgramList), st.ForceRefresh);
      st.ForceRefresh = 0;
      const Flow flow = RunLoopCommand(kProgrammeCommands, p);
      if (flow == Flow::kQuit) return Flow::kQuit;
      if (flow == Flow::kEndLoop) break;
      const PassEnd end = EndOfPass(p, st.ProgramTrack);
      if (end == PassEnd::kQuit) return Flow::kQuit;
      if (LeaveLoop(end, discChanged, endedBy)) break;
    }
  }

  if (discChanged || p.cd.CdInit() == kDriveNotReady) return WaitForDisc(p);
  // A disc changed during a pause has left the panel stopped with its own
  // keypad; the keypad saved from the old disc would bring back its keys.
  if (st.DiscsRead != discsBefore) return Flow::kGoOn;
  {
    PointerHidden hide(p.mouse);
    // The keypad as it was before the programming screen: the slots go.
    // The programming screen captured the image into storage that holds it
    // exactly.
    (void)PutBitmap(p.surface, TopLeft(kKeypadImageArea), st.KeypadImage, BitmapAction::Pset);
    DrawButtonRaised(p.surface, kProgramButtonX);
    ClearPlayOrderLabel(p.surface);
  }
  // With an empty programme nothing was started, and this does nothing.
  StopPlay(p, endedBy);
  return Flow::kGoOn;
}

Flow PlayRandom(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  if (st.SessionActive == 1) return Flow::kGoOn;
  ShowBarGrid(p.surface, p.mouse, p.lower);
  {
    PointerHidden hide(p.mouse);
    p.tones.PlayClick();
    DrawButtonPressed(p.surface, kRandomButtonX);
    DrawRandomLabel(p.surface);
    DrawPlaySymbol(p.surface);
  }
  // Playing stays 0: the main loop's rules do not run meanwhile.
  st.SessionActive = 1;
  st.RandomTrack = 0;
  bool discChanged = false;
  Origin endedBy = Origin::kPanel;

  for (;;) {
    if (p.TopOfPass()) return Flow::kQuit;
    disc.ReadPosition(p.cd);
    if (OtherTrackChosen(p, st.RandomTrack)) {
      endedBy = Origin::kElsewhere;
      break;
    }
    if (st.RandomTrack != disc.CurrentTrack || DiscAtEnd(disc)) {
      // Seeded afresh from the clock before each pick; the track just ended
      // may come again.
      SeedRandom(p.random, SecondsSinceMidnight(p.platform.clock.LocalTime()));
      st.RandomTrack = static_cast<int16_t>(1 + static_cast<int>(RandomFraction(p.random) * disc.LastTrack));
      disc.CurrentTrack = st.RandomTrack;
      st.ForceRefresh = 1;
      (void)p.cd.CdPlay(disc.CurrentTrack, 0, -1);
    }
    RefreshTrackDisplay(p.panel, st.RandomTrack, disc.LastTrack, st.ForceRefresh);
    st.ForceRefresh = 0;
    const Flow flow = RunLoopCommand(kRandomCommands, p);
    if (flow == Flow::kQuit) return Flow::kQuit;
    if (flow == Flow::kEndLoop) break;
    const PassEnd end = EndOfPass(p, st.RandomTrack);
    if (end == PassEnd::kQuit) return Flow::kQuit;
      if (LeaveLoop(end, discChanged, endedBy)) break;
  }

  if (discChanged || p.cd.CdInit() == kDriveNotReady) return WaitForDisc(p);
  {
    PointerHidden hide(p.mouse);
    DrawButtonRaised(p.surface, kRandomButtonX);
    ClearPlayOrderLabel(p.surface);
  }
  StopPlay(p, endedBy);
  return Flow::kGoOn;
}

}  // namespace kesp
