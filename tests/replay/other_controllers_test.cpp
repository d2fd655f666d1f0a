// Other programs act on the drive while the panel is open (the command line
// from another terminal, the desktop's media keys, a service restarted with
// another disc). Each case runs a script with such an outside step and the
// same script with the panel's own command in its place: the panel must show
// the same picture for both (the readout, the keypad and the buttons), and
// must not have sent the drive anything for the outside step.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/replay/replay_fixture.h"

namespace kesp::testing {
namespace {

using replay::ReplayOptions;

ReplayOptions Disc(const std::string& disc) {
  ReplayOptions o;
  o.disc = disc;
  return o;
}

// Three tracks of 20, 30 and 40 seconds; the plays of tracks 1 to 3 from
// their starts to the lead-out, as both the panel and the outside steps send
// them.
constexpr const char* kThreeTracks = "tracks:20,30,40";
constexpr const char* kTrack1 = "start=00:02:00 frames=6750";
constexpr const char* kTrack2 = "start=00:22:00 frames=5250";
constexpr const char* kTrack3 = "start=00:52:00 frames=3000";

struct Area {
  const char* name;
  int x1, y1, x2, y2;
};
// The readout with its symbols and labels, the keypad and the six buttons:
// the places that show the player's state. The bars and the slider's knob
// move with the time and are left out, and so is the strip right of the
// keys, which the end of programmed play leaves black however it ends.
constexpr Area kAreas[] = {
    {"readout", 285, 145, 435, 190},
    {"keypad", 465, 135, 600, 199},
    {"buttons", 150, 214, 500, 246},
};

void ExpectSamePicture(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  for (const Area& a : kAreas) {
    int differ = 0;
    for (int y = a.y1; y <= a.y2; ++y) {
      for (int x = a.x1; x <= a.x2; ++x) differ += got[y * 640 + x] != want[y * 640 + x];
    }
    EXPECT_EQ(differ, 0) << a.name << " differs in " << differ << " pixels";
  }
}

// The panel's own requests that change the drive (PLAY, STOP and RESUME
// AUDIO) from `from` seconds on.
std::vector<std::string> DriveChanges(const ReplayRun& r, double from) {
  std::vector<std::string> out;
  for (const auto& e : r.events) {
    if (e.seconds < from) continue;
    if (e.text.rfind("request 132", 0) == 0 || e.text == "request 133" || e.text == "request 136")
      out.push_back(e.text);
  }
  return out;
}

struct Case {
  const char* name;
  const char* disc;
  const char* script;     // with outside steps; its shots are compared
  const char* reference;  // the panel doing the same itself, the same shots
  std::vector<const char*> shots;
  double outsideFrom;     // from here on the panel sends nothing but what `after` says
  std::vector<std::string> after;  // the panel's drive-changing requests from outsideFrom on
  std::function<void(const ReplayRun&)> check = {};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OtherControllers : public ReplayTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OtherControllers, PanelFollowsTheDrive) {
  const Case& c = GetParam();
  const ReplayRun run = Replay(c.script, Disc(c.disc));
  ASSERT_EQ(run.code, 0) << run.error;
  const ReplayRun ref = Replay(c.reference, Disc(c.disc));
  ASSERT_EQ(ref.code, 0) << ref.error;
  for (const char* shot : c.shots) {
    SCOPED_TRACE(shot);
    ExpectSamePicture(run.Shot(shot), ref.Shot(shot));
  }
  EXPECT_EQ(DriveChanges(run, c.outsideFrom), c.after);
  EXPECT_TRUE(run.ScreenHas("Good Luck to you !"));
  if (c.check) c.check(run);
}

const std::string kPlay1 = std::string("request 132 ") + kTrack1;
const std::string kPlay2 = std::string("request 132 ") + kTrack2;
const std::string kPlay3 = std::string("request 132 ") + kTrack3;
const std::string kStop = "request 133";
const std::string kResume = "request 136";

const Case kCases[] = {
    // Play started elsewhere: the play state and the track; then the panel's
    // S stops it, since the panel knows it plays.
    {"PlayStartedElsewhere", kThreeTracks,
     "wait 1\ndrive play 00:22:00 5250\nwait 1.5\nshot playing\nkey S\nwait 1\nshot stopped",
     "wait 0.9\nkey 2\nwait 1.6\nshot playing\nkey S\nwait 1\nshot stopped",
     {"playing", "stopped"}, 0.5, {kStop, kStop},
     [](const ReplayRun& r) {
       // The outside play makes no click; S does, and so does the quit.
       EXPECT_EQ(r.Count("tone 6280 0.0949"), 2);
     }},
    // Stopped elsewhere while the panel plays: the stopped panel, no stop
    // sent; P then plays again from track 1.
    {"StoppedElsewhere", kThreeTracks,
     "key P\nwait 1.5\ndrive stop\nwait 1\nshot stopped\nkey P\nwait 1.5\nshot again",
     "key P\nwait 1.5\nkey S\nwait 1\nshot stopped\nkey P\nwait 1.5\nshot again",
     {"stopped", "again"}, 1.0, {kStop, kPlay1}},
    // Paused and resumed elsewhere: the pause symbol and button, and back;
    // the panel's own A then pauses once more.
    {"PausedAndResumedElsewhere", kThreeTracks,
     "key P\nwait 1.5\ndrive pause\nwait 1\nshot paused\ndrive resume\nwait 1\nshot resumed\n"
     "key A\nwait 1\nshot again",
     "key P\nwait 1.5\nkey A\nwait 1\nshot paused\nkey A\nwait 1\nshot resumed\nkey A\nwait 1\n"
     "shot again",
     {"paused", "resumed", "again"}, 1.0, {kStop}},
    // Paused by the panel, resumed elsewhere: the pause loop ends; S stops.
    {"PausedHereResumedElsewhere", kThreeTracks,
     "key P\nwait 1.5\nkey A\nwait 1\ndrive resume\nwait 1\nshot resumed\nkey S\nwait 1\nshot stopped",
     "key P\nwait 1.5\nkey A\nwait 1\nkey A\nwait 1\nshot resumed\nkey S\nwait 1\nshot stopped",
     {"resumed", "stopped"}, 2.0, {kStop, kStop}},
    // Stopped elsewhere while paused here: the stopped panel.
    {"PausedHereStoppedElsewhere", kThreeTracks,
     "key P\nwait 1.5\nkey A\nwait 1\ndrive stop\nwait 1\nshot stopped",
     "key P\nwait 1.5\nkey A\nwait 1\nkey S\nwait 1\nshot stopped",
     {"stopped"}, 2.0, {}},
    // Another track chosen elsewhere: the keypad and readout follow; with
    // repeat one on, the panel does not force its remembered track back.
    {"TrackChangedElsewhere", kThreeTracks,
     "key P\nwait 1.5\ndrive play 00:52:00 3000\nwait 1.5\nshot track3",
     "key P\nwait 1.4\nkey 3\nwait 1.6\nshot track3",
     {"track3"}, 1.0, {}},
    {"TrackChangedElsewhereWithRepeatOne", kThreeTracks,
     "key P\nwait 1\nkey R\nwait 0.5\ndrive play 00:52:00 3000\nwait 1.5\nshot track3",
     "key P\nwait 1\nkey R\nwait 0.4\nkey 3\nwait 1.6\nshot track3",
     {"track3"}, 1.0, {}},
    // Programmed play ends, as its S would but without the stop, when
    // another track starts; the panel then shows that track as normal play.
    {"ProgrammeEndsForAnotherTrack", kThreeTracks,
     "key G\nwait 0.3\nkey 3\nkey P\nwait 1.5\ndrive play 00:02:00 6750\nwait 2.5\nshot normal",
     "wait 1.7\nkey 1\nwait 2.6\nshot normal",
     {"normal"}, 1.5, {}},
    {"ProgrammeEndsWhenStopped", kThreeTracks,
     "key G\nwait 0.3\nkey 3\nkey 2\nkey P\nwait 1.5\ndrive stop\nwait 1.5\nshot stopped",
     "key G\nwait 0.3\nkey 3\nkey 2\nkey P\nwait 1.5\nkey S\nwait 1.5\nshot stopped",
     {"stopped"}, 1.5, {},
     [](const ReplayRun& r) {
       // The second entry never starts.
       EXPECT_EQ(r.Plays(), (std::vector<std::string>{kTrack3}));
     }},
    {"RandomPlayEndsWhenStopped", kThreeTracks,
     "key N\nwait 1.5\ndrive stop\nwait 1.5\nshot stopped",
     "key N\nwait 1.5\nkey S\nwait 1.5\nshot stopped",
     {"stopped"}, 1.0, {}},
    // A pause elsewhere during programmed play is followed and the programme
    // goes on after the resume: its second entry still plays.
    {"ProgrammePausedElsewhere", "tracks:5,5,5",
     "key G\nwait 0.3\nkey 3\nkey 1\nkey P\nwait 1.5\ndrive pause\nwait 1\nshot paused\n"
     "drive resume\nwait 6",
     "key G\nwait 0.3\nkey 3\nkey 1\nkey P\nwait 1.5\nkey A\nwait 1\nshot paused\nkey A\nwait 6",
     // The play of the second entry begins with its stop request.
     {"paused"}, 1.0, {kStop, "request 132 start=00:02:00 frames=1125"}},
};

INSTANTIATE_TEST_SUITE_P(Outside, OtherControllers, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random play ends when another program chooses a track that is neither the
// one random play chose nor the next one (which it runs into by itself); the
// panel then shows that track as normal play, with no request of its own.
TEST_F(ReplayTest, RandomPlayEndsForAnotherTrack) {
  const std::string disc = "tracks:20,20,20,20";
  // The pick is seeded from the time of day, the same in every run.
  const ReplayRun pick = Replay("key N\nwait 1", Disc(disc));
  ASSERT_EQ(pick.Plays().size(), 1u);
  const int chosen = (pick.Plays()[0][9] - '0') * 60 + (pick.Plays()[0][10] - '0');  // start=MM:SS:FF, seconds
  const int track = (chosen - 2) / 20 + 1;
  const int other = track <= 2 ? 4 : 1;
  char play[64];
  std::snprintf(play, sizeof play, "drive play %d 6000", (2 + (other - 1) * 20) * 75);
  const ReplayRun run = Replay(std::string("key N\nwait 1.5\n") + play + "\nwait 2.5\nshot normal", Disc(disc));
  ASSERT_EQ(run.code, 0) << run.error;
  const ReplayRun ref =
      Replay("wait 1.4\nkey " + std::to_string(other) + "\nwait 2.6\nshot normal", Disc(disc));
  ExpectSamePicture(run.Shot("normal"), ref.Shot("normal"));
  EXPECT_EQ(DriveChanges(run, 1.0), std::vector<std::string>{});
}

// A new service, or a disc swapped without the panel seeing the tray open, is
// a new disc: the panel shows OPEN with the tray out and in, and reads the new
// table. The same disc again after a restart counts too.
TEST_F(ReplayTest, NewServiceOrSwappedDiscIsANewDisc) {
  const struct {
    const char* name;
    const char* step;
    int keys;  // the new disc's tracks
  } cases[] = {
      {"restart with another disc", "service restart tracks:10,10,10,10", 4},
      {"restart with the same disc", "service restart tracks:20,30,40", 3},
      {"swapped in the drive", "insert tracks:10,10,10,10", 4},
  };
  // What the tray's opening and closing looks like when the disc goes.
  const ReplayRun ref = Replay("key P\nwait 1\neject\nwait 0.2\nshot open\ninsert tracks:10,10,10,10\n"
                               "wait 3\nshot closed",
                               Disc(kThreeTracks));
  ASSERT_EQ(ref.code, 0) << ref.error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplayRun run = Replay(std::string("key P\nwait 1\n") + c.step +
                                     "\nwait 0.2\nshot open\nwait 3\nshot closed\nkey P\nwait 1",
                                 Disc(kThreeTracks));
    ASSERT_EQ(run.code, 0) << run.error;
    ExpectSamePicture(run.Shot("open"), ref.Shot("open"));
    const auto closed = run.Shot("closed");
    if (c.keys == 4) ExpectSamePicture(closed, ref.Shot("closed"));
    // Key c.keys raised (its white top edge), the one after it flat.
    EXPECT_EQ(closed[135 * 640 + 470 + 20 * (c.keys - 1)], 3);
    EXPECT_EQ(closed[135 * 640 + 470 + 20 * c.keys], 1);
    // Stopped afterwards, with nothing sent for the change: P plays track 1
    // of the new disc.
    const std::string first = c.keys == 4 ? "start=00:02:00 frames=3000" : kTrack1;
    EXPECT_EQ(run.Plays(), (std::vector<std::string>{kTrack1, first}));
    EXPECT_EQ(run.Count("request 133"), 4) << "the plain start's two and the plays' own";
  }
}

// A drive that answers nothing for a while is the panel that stops taking
// commands; when it answers again with the same disc the panel carries on
// where the drive is, without a disc change.
TEST_F(ReplayTest, DriveThatAnswersAgainCarriesOn) {
  const ReplayRun run =
      Replay("key P\nwait 1.5\ndrive fail 60\nwait 1\nkey S\ndrive ok\nwait 1.4\nshot after",
             Disc(kThreeTracks));
  ASSERT_EQ(run.code, 0) << run.error;
  const ReplayRun ref = Replay("key P\nwait 2.5\nkey S\nwait 1.4\nshot after", Disc(kThreeTracks));
  ASSERT_EQ(ref.code, 0) << ref.error;
  // The S waited for the drive and was then taken.
  ExpectSamePicture(run.Shot("after"), ref.Shot("after"));
  EXPECT_EQ(run.Plays(), (std::vector<std::string>{kTrack1}));
}

}  // namespace
}  // namespace kesp::testing
