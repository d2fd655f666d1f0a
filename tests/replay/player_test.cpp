// The player as a user works it, through replay scripts on the in-process
// drive: what it asks of the drive (the log's requests), what it sounds and
// what the panel shows at the moments that tell the state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/replay/replay_fixture.h"

namespace kesp::testing {
namespace {

using replay::ReplayOptions;

ReplayOptions Disc(const std::string& disc, const std::string& tail = "") {
  ReplayOptions o;
  o.disc = disc;
  o.commandTail = tail;
  return o;
}

// Plays of three tracks of 20, 30 and 40 seconds: each from its start to the
// lead-out at 01:32:00.
constexpr const char* kThreeTracks = "tracks:20,30,40";
constexpr const char* kPlayTrack1 = "start=00:02:00 frames=6750";
constexpr const char* kPlayTrack2 = "start=00:22:00 frames=5250";
constexpr const char* kPlayTrack3 = "start=00:52:00 frames=3000";

// The rectangle of the panel outside the clock strip and the lower display.
bool SameOutside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x1, int y1,
                 int x2, int y2) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (a[y * 640 + x] != b[y * 640 + x]) return false;
    }
  }
  return true;
}

struct Case {
  const char* name;
  const char* disc;
  const char* script;
  std::vector<std::string> plays;  // every PLAY AUDIO request, in order
  std::function<void(const ReplayRun&)> check = {};
};

// A case prints as its name in test listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PlayerScripts : public ReplayTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PlayerScripts, RequestsAndState) {
  const Case& c = GetParam();
  const ReplayRun run = Replay(c.script, Disc(c.disc));
  ASSERT_EQ(run.code, 0) << run.error;
  EXPECT_EQ(run.Plays(), c.plays);
  EXPECT_TRUE(run.ScreenHas("Good Luck to you !")) << "the quit path's screen is missing";
  if (c.check) c.check(run);
}

const Case kCases[] = {
    {"PlainStartStopsTheDisc", kThreeTracks, "wait 1", {},
     // A stop is two STOP AUDIO requests: the first pauses, the second
     // drops the resume point.
     [](const ReplayRun& r) { EXPECT_EQ(r.Count("request 133"), 2); }},
    {"PlayFromTheFirstTrack", kThreeTracks, "wait 0.5\nkey P\nwait 1", {kPlayTrack1},
     [](const ReplayRun& r) { EXPECT_GE(r.Count("tone 6280 0.0949"), 2) << "play and quit clicks"; }},
    {"PlayWithTheMouse", kThreeTracks, "wait 0.5\nclick 275 230\nwait 1", {kPlayTrack1}},
    {"PlayWhilePlayingDoesNothing", kThreeTracks, "key P\nwait 1\nkey P\nwait 1", {kPlayTrack1}},
    {"TrackKeyWhilePlayingJumps", kThreeTracks, "key P\nwait 1\nkey 3\nwait 1",
     {kPlayTrack1, kPlayTrack3}},
    {"TrackKeyOnTheKeypad", kThreeTracks, "wait 0.5\nclick 490 145\nwait 1", {kPlayTrack2}},
    {"TrackAboveTheLastDoesNothing", kThreeTracks, "key 7\nwait 1", {}},
    // "#" is the key of track 13; a space is no command.
    {"TrackThirteenFromItsKey", "tracks:5,5,5,5,5,5,5,5,5,5,5,5,5",
     "  # track 13, then a key that means nothing\nkey #\nwait 1\nkey space\nwait 1",
     {"start=01:02:00 frames=375"}},
    {"PauseAndResume", kThreeTracks, "key P\nwait 1\nkey A\nwait 1\nkey A\nwait 1", {kPlayTrack1},
     [](const ReplayRun& r) {
       // The plain start's stop (two requests), the one before the play, and
       // the pause.
       EXPECT_EQ(r.Count("request 133"), 4);
       EXPECT_EQ(r.Count("request 136"), 1) << "the resume";
     }},
    {"PauseThenStop", kThreeTracks, "key P\nwait 1\nkey A\nwait 1\nkey S\nwait 1", {kPlayTrack1},
     [](const ReplayRun& r) {
       EXPECT_EQ(r.Count("request 133"), 6);
       EXPECT_EQ(r.Count("request 136"), 0);
     }},
    {"SkipForwardAndBack", "tracks:60,60",
     "key P\nwait 3\nkey F\nwait 0.5\nkey B\nwait 0.5",
     // The play starts a moment after the panel opens: F comes at 2 s in the
     // track (to 12 s), B half a second later (to 2 s).
     {"start=00:02:00 frames=9000", "start=00:14:00 frames=8100", "start=00:04:00 frames=8850"}},
    {"SkipForwardNearTheEndDoesNothing", kThreeTracks, "key P\nwait 6\nkey F\nwait 0.5",
     {kPlayTrack1},
     [](const ReplayRun& r) { EXPECT_EQ(r.Count("tone 6280 0.0949"), 2) << "no click for F"; }},
    {"SkipBackEarlyRestartsTheTrack", kThreeTracks, "key 2\nwait 7\nkey B\nwait 0.5",
     {kPlayTrack2, kPlayTrack2}},
    {"RepeatOnePlaysTheTrackAgain", "tracks:6,6,6", "key P\nwait 0.5\nkey R\nwait 7.5",
     {"start=00:02:00 frames=1350", "start=00:02:00 frames=1350"}},
    {"RepeatAllStartsOverAtTheEnd", "tracks:5,5", "key P\nwait 0.5\nkey R\nkey R\nwait 11",
     {"start=00:02:00 frames=750", "start=00:02:00 frames=750"}},
    {"TheEndOfTheDiscStops", "tracks:5", "key P\nwait 7", {"start=00:02:00 frames=375"},
     [](const ReplayRun& r) { EXPECT_EQ(r.Count("request 133"), 5) << "no stop at the end"; }},
    {"QuitLeavesTheDiscPlaying", kThreeTracks, "key P\nwait 1\nkey Q\nwait 5", {kPlayTrack1},
     [](const ReplayRun& r) {
       EXPECT_EQ(r.Count("request 133"), 3) << "quitting stopped the disc";
       EXPECT_TRUE(r.ScreenHas("VORANTIS CD Audio Music Player ver2.1"));
     }},
    {"EscQuitsToo", kThreeTracks, "key Esc\nwait 5", {},
     [](const ReplayRun& r) { EXPECT_LT(r.Events("end").at(0).seconds, 2.0); }},
    {"ProgrammedSequencePlaysInTurn", "tracks:5,5,5",
     "key G\nwait 0.3\nkey 3\nkey 2\nkey 3\nkey P\nwait 20",
     {"start=00:12:00 frames=375", "start=00:07:00 frames=750", "start=00:12:00 frames=375"},
     [](const ReplayRun& r) { EXPECT_EQ(r.Count("request 133"), 7) << "no stop at its end"; }},
    {"ProgrammeLeftWithStopStartsNothing", kThreeTracks, "key G\nwait 0.3\nkey 3\nkey S\nwait 1",
     {}},
    {"ProgrammeWhileActiveDoesNothing", kThreeTracks, "key P\nwait 1\nkey G\nwait 1\nkey 2\nwait 1",
     {kPlayTrack1, kPlayTrack2}},
    {"RandomPlayOnOneTrackPlaysItAgain", "tracks:4", "key N\nwait 9",
     {"start=00:02:00 frames=300", "start=00:02:00 frames=300", "start=00:02:00 frames=300"}},
};

INSTANTIATE_TEST_SUITE_P(Player, PlayerScripts, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pick is seeded from the time of day: some track of the disc, from its
// start, and N ends random play with a stop.
TEST_F(ReplayTest, RandomPlayEndsWithN) {
  const ReplayRun run = Replay("key N\nwait 1\nkey N\nwait 1", Disc(kThreeTracks));
  ASSERT_EQ(run.code, 0) << run.error;
  ASSERT_EQ(run.Plays().size(), 1u);
  const std::string play = run.Plays()[0];
  EXPECT_TRUE(play == kPlayTrack1 || play == kPlayTrack2 || play == kPlayTrack3) << play;
  EXPECT_EQ(run.Count("request 133"), 5) << "no stop at its end";
}

TEST_F(ReplayTest, PanelOpensWithThePointerAndTheHandOverControls) {
  const ReplayRun run = Replay("wait 0.5\nshot first\nmove 275 230\nwait 0.5\nmove 20 20\nwait 0.5",
                               Disc("demo"));
  ASSERT_EQ(run.code, 0) << run.error;
  const auto pointers = run.Events("pointer");
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_EQ(pointers[0].text, "pointer hand");
  EXPECT_EQ(pointers[1].text, "pointer arrow");
  const std::vector<uint8_t> first = run.Shot("first");
  // The mode window's inside is colour 1 and the background colour 11.
  EXPECT_EQ(first[150 * 640 + 300], 1);
  EXPECT_EQ(first[10 * 640 + 10], 11);
}

TEST_F(ReplayTest, StopPutsTheModeWindowAndButtonsBack) {
  const ReplayRun run =
      Replay("wait 0.5\nshot before\nkey P\nwait 2\nshot playing\nkey S\nwait 1.5\nshot after",
             Disc(kThreeTracks));
  ASSERT_EQ(run.code, 0) << run.error;
  const auto before = run.Shot("before"), playing = run.Shot("playing"), after = run.Shot("after");
  // The mode window, the keypad, the buttons and the slider as at the start.
  EXPECT_FALSE(SameOutside(before, playing, 282, 141, 603, 247));
  EXPECT_TRUE(SameOutside(before, after, 282, 141, 603, 247));
}

TEST_F(ReplayTest, TrayOpensWhenTheDiscGoesAndClosesOnANewOne) {
  const ReplayRun run = Replay(
      "key P\nwait 1\nshot playing\neject\nwait 2\nshot open\ninsert tracks:10,10,10,10\n"
      "wait 2\nshot closed\nkey P\nwait 1",
      Disc(kThreeTracks));
  ASSERT_EQ(run.code, 0) << run.error;
  // After the new disc the player is Stopped: only P plays, from its track 1.
  EXPECT_EQ(run.Plays(), (std::vector<std::string>{kPlayTrack1, "start=00:02:00 frames=3000"}));
  const auto open = run.Shot("open"), closed = run.Shot("closed");
  EXPECT_NE(open, closed);
  // The keypad of the new disc: key 4 raised (its white top edge), key 5 flat.
  EXPECT_EQ(closed[135 * 640 + 530], 3);
  EXPECT_EQ(closed[135 * 640 + 550], 1);
  // While open, the keypad's place shows no key's white edge.
  EXPECT_NE(open[135 * 640 + 470], 3);
}

TEST_F(ReplayTest, ClosingTheWindowDuringTheTrayAnimationQuits) {
  const ReplayRun run = Replay("key P\nwait 1\neject\nwait 0.3\nclose\nwait 5", Disc(kThreeTracks));
  ASSERT_EQ(run.code, 0) << run.error;
  EXPECT_TRUE(run.ScreenHas("Good Luck to you !"));
  EXPECT_LT(run.Events("end").at(0).seconds, 2.5);
}

// The close button ends the program through the quit path from inside the
// inner loops and waits too: the programming screen, the pause, the wipe of
// the bars, random play. The quit path runs once: one click of its own after
// the close (the programming screen closes with its Stop click first).
TEST_F(ReplayTest, ClosingTheWindowQuitsFromEveryLoop) {
  const struct {
    const char* name;
    const char* script;
    double closeAt;
    int clicksFromClose;
  } cases[] = {
      {"programming screen", "key G\nwait 0.5\nkey 2\nwait 0.5\nclose\nwait 5", 1.0, 2},
      {"programmed play", "key G\nkey 2\nkey P\nwait 1\nclose\nwait 5", 1.0, 1},
      {"pause", "key P\nwait 1\nkey A\nwait 1.5\nclose\nwait 5", 2.5, 1},
      {"the wipe of a pause", "key P\nwait 1\nkey A\nwait 0.3\nclose\nwait 5", 1.3, 1},
      {"random play", "key N\nwait 1\nclose\nwait 5", 1.0, 1},
      {"the one-second look of /P", "close\nwait 5", 0.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayOptions o = Disc(kThreeTracks, std::string(c.name).find("/P") != std::string::npos ? "/P" : "");
    const ReplayRun run = Replay(c.script, o);
    ASSERT_EQ(run.code, 0) << run.error;
    EXPECT_TRUE(run.ScreenHas("Good Luck to you !"));
    ASSERT_FALSE(run.Events("end").empty());
    EXPECT_LT(run.Events("end").front().seconds, 3.5) << "the close was not taken at once";
    // The step is taken within the tick before its time.
    EXPECT_EQ(run.Count("tone 6280 0.0949", c.closeAt - 0.06), c.clicksFromClose);
  }
}

TEST_F(ReplayTest, AlarmAtMidnightStopsPlay) {
  ReplayOptions o = Disc("tracks:60,60");
  o.start = TimeOfDay{23, 59, 57, 0};
  const ReplayRun run = Replay("key P\nwait 6", o);
  ASSERT_EQ(run.code, 0) << run.error;
  EXPECT_EQ(run.Plays().size(), 1u);
  // The alarm's pips (3000 Hz through divisor 397) from midnight on, and the
  // stop the next pass makes.
  const auto pips = run.Events("tone 3005");
  ASSERT_GE(pips.size(), 3u);
  EXPECT_GT(pips.front().seconds, 2.5);
  EXPECT_EQ(run.Count("request 133"), 5) << "no stop for the alarm";
  // The clock update waits for each pip and gap but the last, so the stop
  // (after the three of the start) goes out once the third pip has sounded,
  // not with the first.
  const auto stops = run.Events("request 133");
  EXPECT_GT(stops.at(3).seconds, pips[2].seconds);
}

TEST_F(ReplayTest, KeepDiscStartLeavesAStoppedDiscAlone) {
  const ReplayRun run = Replay("wait 2", Disc(kThreeTracks, "/P"));
  ASSERT_EQ(run.code, 0) << run.error;
  EXPECT_EQ(run.Count("request 133"), 0) << "/P stopped the disc";
}

TEST_F(ReplayTest, NoDriveGivesTheMessage) {
  const ReplayRun run = Replay("wait 1", Disc("none", "/S"));
  ASSERT_EQ(run.code, 0) << run.error;
  EXPECT_TRUE(run.ScreenHas("NO CD-disc in CD-ROM!"));
}

// The log is written as the run goes: its lines stand in the order of their
// time, the clicks the speaker queued among the requests, over a long run as
// over a short one; and a run that fails half-way keeps what it logged.
TEST_F(ReplayTest, TheLogKeepsTimeOrderAndWhatAFailedRunDid) {
  ReplayRun run = Replay("key P\nwait 600\nkey 2\nwait 1", Disc("tracks:400,400,400"));
  ASSERT_EQ(run.code, 0) << run.error;
  ASSERT_FALSE(run.events.empty());
  for (size_t i = 1; i < run.events.size(); ++i)
    ASSERT_LE(run.events[i - 1].seconds, run.events[i].seconds) << "line " << i + 1 << ": " << run.events[i].text;
  const auto clicks = run.Events("tone 6280 0.0949");
  ASSERT_GE(clicks.size(), 3u) << "P, 2 and the quit";
  EXPECT_LT(clicks[0].seconds, 1);
  EXPECT_NEAR(clicks[1].seconds, 600, 1);
  EXPECT_EQ(run.Plays().size(), 2u);
  EXPECT_EQ(run.Count("end 0"), 1);
  EXPECT_FALSE(run.screen.empty());

  run = Replay("key P\nwait 2\ninsert /nonexistent/none.cue\nwait 1", Disc(kThreeTracks));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.error.find("line 3: "), std::string::npos) << run.error;
  EXPECT_EQ(run.Plays().size(), 1u) << "the play before the failure is in the log";
  EXPECT_EQ(run.Count("tone 6280 0.0949", 0, 1), 1);
}

}  // namespace
}  // namespace kesp::testing
