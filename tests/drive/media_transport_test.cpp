// The desktop's media controls on the engine: what next, previous, seek and
// play do from each play state, and what the desktop is shown of a track.
#include "drive/service/media_transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/drive/fixture_disc.h"

namespace kesp::drive {
namespace {

using testing::FixtureDisc;
using testing::FixtureTrack;
using testing::MakeFixture;

// Three 10-second audio tracks at 00:02:00, 00:12:00 and 00:22:00.
std::vector<FixtureTrack> ThreeTracks() { return {{10, 0, true}, {10, 0, true}, {10, 0, true}}; }

// Converts seconds to the sample count Advance takes, dropping any fraction of a sample. The head
// moves only through such calls, so the tests need no real waiting.
void PlaySeconds(DriveEngine& engine, double seconds) {
  engine.Advance(static_cast<uint64_t>(seconds * kFramesPerSecond * kSamplesPerFrame));
}

// Serves both as the state to set up and as the state expected afterwards, so a case reads as a
// from/to pair.
struct Where {
  PlayState state;
  uint8_t track;
  double seconds;  // into the track
};

Where At(const DriveEngine& engine) {
  const TrackView v = ViewTrack(engine);
  return {v.state, v.track, static_cast<double>(v.positionUs) / 1e6};
}

// Puts the drive in `state` at `seconds` into track `track` of ThreeTracks.
void Prepare(DriveEngine& engine, PlayState state, uint8_t track, double seconds) {
  // Track 2 gives 150 + 1 * 750 = frame 900, which is 00:12:00. Three tracks of 750 frames end at
  // frame 2400, so the play range always runs to the end of the disc.
  const uint32_t start = kLeadInFrames + (track - 1u) * 10 * kFramesPerSecond;
  ASSERT_EQ(engine.Play(start, 2400 - start), 0);
  PlaySeconds(engine, seconds);
  // The first Stop turns playing into a pause that keeps the position.
  if (state != PlayState::kPlaying) ASSERT_EQ(engine.Stop(), 0);
  // A second Stop, on the paused drive, drops the pause but leaves the head where it was, so the
  // two Stops must come in this order.
  if (state == PlayState::kStopped) ASSERT_EQ(engine.Stop(), 0);
}

struct Case {
  const char* what;
  Where from;
  std::function<void(DriveEngine&)> action;
  Where to;
};

TEST(MediaTransport, ActionsFromEachPlayState) {
  using enum PlayState;
  // Positions are seconds into the track and seeks are microseconds. From 3 s, +8 s would be 11 s
  // in a 10 s track, so it lands at the start of the next one; from 3 s, -9 s is held at 0. A set
  // position must lie below the track's length: 10'000'000 is exactly 10 s and is already refused.
  const std::vector<Case> cases = {
      {"play from stopped starts the track under the head", {kStopped, 2, 4}, TransportPlay, {kPlaying, 2, 0}},
      {"play resumes a pause", {kPaused, 2, 4}, TransportPlay, {kPlaying, 2, 4}},
      {"play-pause pauses", {kPlaying, 1, 3}, TransportPlayPause, {kPaused, 1, 3}},
      {"play-pause resumes", {kPaused, 1, 3}, TransportPlayPause, {kPlaying, 1, 3}},
      {"pause of a stopped drive does nothing", {kStopped, 1, 3}, TransportPause, {kStopped, 1, 3}},
      {"stop drops the resume point", {kPlaying, 2, 3}, TransportStop, {kStopped, 2, 3}},
      {"next plays on at the next track", {kPlaying, 1, 5}, TransportNext, {kPlaying, 2, 0}},
      {"next keeps a pause", {kPaused, 2, 5}, TransportNext, {kPaused, 3, 0}},
      {"next keeps a stop", {kStopped, 1, 5}, TransportNext, {kStopped, 2, 0}},
      {"next on the last track stops", {kPlaying, 3, 5}, TransportNext, {kStopped, 3, 5}},
      {"previous goes to the track before", {kPlaying, 3, 5}, TransportPrevious, {kPlaying, 2, 0}},
      {"previous on the first track restarts it", {kPaused, 1, 5}, TransportPrevious, {kPaused, 1, 0}},
      {"seek forward", {kPlaying, 1, 3}, [](DriveEngine& e) { TransportSeek(e, 4'000'000); }, {kPlaying, 1, 7}},
      {"seek back past the start", {kPaused, 2, 3}, [](DriveEngine& e) { TransportSeek(e, -9'000'000); }, {kPaused, 2, 0}},
      {"seek past the end is the next track", {kPlaying, 1, 3},
       [](DriveEngine& e) { TransportSeek(e, 8'000'000); }, {kPlaying, 2, 0}},
      {"a huge seek cannot overflow", {kPlaying, 2, 3},
       [](DriveEngine& e) { TransportSeek(e, INT64_MIN); }, {kPlaying, 2, 0}},
      {"seek while stopped does nothing", {kStopped, 2, 3}, [](DriveEngine& e) { TransportSeek(e, 4'000'000); }, {kStopped, 2, 3}},
      {"set position in the current track", {kPlaying, 2, 1},
       [](DriveEngine& e) { EXPECT_TRUE(TransportSetPosition(e, 2, 6'000'000)); }, {kPlaying, 2, 6}},
      {"set position of another track is ignored", {kPlaying, 2, 1},
       [](DriveEngine& e) { EXPECT_FALSE(TransportSetPosition(e, 1, 6'000'000)); }, {kPlaying, 2, 1}},
      {"set position past the track is ignored", {kPaused, 2, 1},
       [](DriveEngine& e) { EXPECT_FALSE(TransportSetPosition(e, 2, 10'000'000)); }, {kPaused, 2, 1}},
      {"set position before the start is ignored", {kPaused, 2, 1},
       [](DriveEngine& e) { EXPECT_FALSE(TransportSetPosition(e, 2, -1)); }, {kPaused, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own engine and disc, so no state carries over from the case before.
    DriveEngine engine(MakeFixture(ThreeTracks()));
    Prepare(engine, c.from.state, c.from.track, c.from.seconds);
    c.action(engine);
    const Where got = At(engine);
    EXPECT_EQ(got.state, c.to.state);
    EXPECT_EQ(got.track, c.to.track);
    // One frame lasts 1/75 s, about 0.013 s, so the tolerance lets a position be off by one frame
    // but not by two.
    EXPECT_NEAR(got.seconds, c.to.seconds, 0.02);
  }
}

// Advance returns how many samples were really played, which shows that a move during a pause
// changes the track without starting playback.
TEST(MediaTransport, PausedAndStoppedMovesPlayNothing) {
  DriveEngine engine(MakeFixture(ThreeTracks()));
  Prepare(engine, PlayState::kPaused, 1, 2);
  TransportNext(engine);
  EXPECT_EQ(engine.Advance(10 * kSamplesPerFrame), 0u);
  TransportPlay(engine);
  EXPECT_EQ(engine.Advance(10 * kSamplesPerFrame), 10u * kSamplesPerFrame);
  EXPECT_EQ(At(engine).track, 2);
}

TEST(MediaTransport, PlayAfterTheDiscEndedStartsOverAndDataTracksAreSkipped) {
  // The middle track is data, so next and previous have to step over it in both directions.
  DriveEngine engine(MakeFixture({{10, 0, true}, {10, 0, false}, {10, 0, true}}));
  ASSERT_EQ(engine.Play(kLeadInFrames, 30 * kFramesPerSecond), 0);
  // The range is 30 s long, so 31 s runs past its end and leaves the drive stopped by itself, not
  // by a Stop call.
  PlaySeconds(engine, 31);
  ASSERT_EQ(engine.Status().state, PlayState::kStopped);
  TransportPlay(engine);
  EXPECT_EQ(At(engine).track, 1);
  TransportNext(engine);
  EXPECT_EQ(At(engine).track, 3);
  TransportPrevious(engine);
  EXPECT_EQ(At(engine).track, 1);
}

// A fixture disc that also carries texts; everything except Text comes from FixtureDisc.
class TextDisc : public FixtureDisc {
 public:
  TextDisc(const std::vector<FixtureTrack>& tracks, DiscText text)
      : FixtureDisc(tracks), text_(std::move(text)) {}
  DiscText Text() const override { return text_; }

 private:
  DiscText text_;
};

TEST(MediaTransport, TrackViewTakesTheDiscTextsAndFallsBackToTheTrackNumber) {
  DiscText text;
  text.title = "Sheet Album";
  text.performer = "Album Band";
  // The list is indexed by track number, so track 1 is entry 1. Three entries reach only to track
  // 2, which leaves track 3 without one.
  text.tracks.resize(3);
  text.tracks[1] = {"Opening", "Guest Singer"};
  text.tracks[2] = {"", ""};  // a track the sheet says nothing of
  DriveEngine engine(std::make_unique<TextDisc>(
      std::vector<FixtureTrack>{{10, 0, true}, {20, 30, true}, {10, 0, true}}, text));

  TrackView v = ViewTrack(engine);
  EXPECT_EQ(v.track, 1);
  EXPECT_EQ(v.title, "Opening");
  EXPECT_EQ(v.artist, "Guest Singer");
  EXPECT_EQ(v.album, "Sheet Album");
  // Track 1 runs to track 2's INDEX 01, pregap included: 10 s + 30 frames.
  EXPECT_EQ(v.lengthUs, (10 * 75 + 30) * 1'000'000LL / 75);

  // In track 2's pregap the head is on track 2 at position 0.
  ASSERT_EQ(engine.Play(kLeadInFrames + 10 * kFramesPerSecond + 5, 100), 0);
  // The play began at frame 150 + 750 + 5 = 905, while the 30-frame pregap puts track 2's INDEX 01
  // at 930. The position is reported as 0 instead of going negative.
  v = ViewTrack(engine);
  EXPECT_EQ(v.track, 2);
  EXPECT_EQ(v.positionUs, 0);
  // An empty track title becomes the track number, while an empty track performer falls back to
  // the disc's performer.
  EXPECT_EQ(v.title, "Track 2");
  EXPECT_EQ(v.artist, "Album Band");

  TransportNext(engine);  // track 3: beyond the texts' list
  v = ViewTrack(engine);
  EXPECT_EQ(v.title, "Track 3");
  EXPECT_EQ(v.lengthUs, 10'000'000);
}

TEST(MediaTransport, TheDesktopGetsTheDiscTextsWithoutControlCharacters) {
  DiscText text;
  text.title = "Album\x1b]0;PWNED\x07";
  text.performer = "Band\x1b[2J";
  text.tracks.resize(2);
  text.tracks[1] = {"Song\r\nInjected: yes", ""};
  DriveEngine engine(std::make_unique<TextDisc>(std::vector<FixtureTrack>{{10, 0, true}}, text));
  const TrackView v = ViewTrack(engine);
  // Only the control bytes, here ESC and BEL, are removed. The printable rest of the sequence
  // stays as ordinary text.
  EXPECT_EQ(v.album, "Album]0;PWNED");
  EXPECT_EQ(v.artist, "Band[2J");
  // CR and LF vanish without a space in their place, so the words on either side join up.
  EXPECT_EQ(v.title, "SongInjected: yes");
}

// TrackOfId returns 0 for anything that is not an exact id: leading zeros, a sign, trailing
// characters and numbers outside 1 to 99 all fail.
TEST(MediaTransport, OnlyTheTrackIdsHandedOutNameATrack) {
  const struct {
    const char* id;
    int track;
  } cases[] = {
      {"/kesp/track/1", 1},   {"/kesp/track/99", 99}, {"/kesp/track/01", 0}, {"/kesp/track/001", 0},
      {"/kesp/track/0", 0},   {"/kesp/track/100", 0}, {"/kesp/track/", 0},   {"/kesp/track/+1", 0},
      {"/kesp/track/1/", 0},  {"/kesp/tracks/1", 0},  {"/org/mpris/MediaPlayer2/TrackList/NoTrack", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TrackOfId(c.id), c.track) << c.id;
  // Every valid track number must survive the round trip through its id.
  for (int t = 1; t <= 99; ++t) EXPECT_EQ(TrackOfId(TrackId(static_cast<uint8_t>(t))), t);
}

TEST(MediaTransport, WithoutADiscNothingHappens) {
  DriveEngine engine(nullptr);
  // These five share one signature and fit in one list; seek and set position take further
  // arguments and are called separately below.
  for (auto action : {TransportPlay, TransportPlayPause, TransportNext, TransportPrevious, TransportStop})
    action(engine);
  TransportSeek(engine, 1'000'000);
  EXPECT_FALSE(TransportSetPosition(engine, 1, 0));
  const TrackView v = ViewTrack(engine);
  EXPECT_FALSE(v.discIn);
  EXPECT_EQ(v.track, 0);
  EXPECT_EQ(v.state, PlayState::kStopped);
}

TEST(MediaTransport, TheEngineTellsItsListenerOfEveryChangeAndOnlyThen) {
  DriveEngine engine(MakeFixture(ThreeTracks()));
  int changes = 0;
  // The listener holds a reference to the local counter, and the test detaches it again before the
  // end.
  engine.SetChangeListener([&] { ++changes; });
  ASSERT_EQ(engine.Play(kLeadInFrames, 75), 0);
  EXPECT_EQ(changes, 1);
  engine.Advance(30 * kSamplesPerFrame);
  EXPECT_EQ(changes, 1) << "playing on is no change";
  // 30 + 60 = 90 frames exceed the 75-frame range, so the end is reached within this call and
  // reported once.
  engine.Advance(60 * kSamplesPerFrame);
  EXPECT_EQ(changes, 2) << "the end of the range stops the drive";
  EXPECT_NE(engine.Resume(), 0) << "nothing to resume";
  EXPECT_EQ(changes, 2);
  engine.Eject();
  EXPECT_EQ(changes, 3);
  EXPECT_NE(engine.Play(kLeadInFrames, 75), 0) << "no disc";
  // The count of 4 after loading also proves that the failed play on the empty drive reported
  // nothing.
  engine.Load(MakeFixture(ThreeTracks()));
  EXPECT_EQ(changes, 4);
  engine.SetChangeListener(nullptr);
  // This play succeeds and would have been counted, so an unchanged count shows that a null
  // listener switches reporting off.
  ASSERT_EQ(engine.Play(kLeadInFrames, 75), 0);
  EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace kesp::drive
