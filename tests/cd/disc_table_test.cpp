#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cd/disc_table.h"
#include "tests/cd/fake_drive.h"

namespace kesp {
namespace {

using testing::FakeDrive;
using testing::Msf;
using testing::RecordedCall;

// Tracks 1..n of `seconds` seconds each, the first at 00:02:00.
void LoadEvenTracks(FakeDrive& d, int n, uint32_t seconds) {
  std::vector<PackedMsf> starts;
  for (int i = 0; i < n; ++i) starts.push_back(FramesToMsf(150 + i * seconds * 75));
  d.LoadDisc(1, starts, FramesToMsf(150 + n * seconds * 75));
}

TEST(BuildTrackTable, ThreeTrackExample) {
  FakeDrive d;
  d.LoadDisc(1, {Msf(0, 2, 0), Msf(4, 35, 74), Msf(9, 10, 10)}, Msf(15, 0, 33));
  CdAudio cd(d);
  DiscTable t;
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.LastTrack, 3);
  EXPECT_EQ(t.DiscLengthSec, 900);
  EXPECT_EQ((std::vector<int16_t>(t.TrackEndSec.begin(), t.TrackEndSec.begin() + 4)),
            (std::vector<int16_t>{2, 275, 550, 900}));
  EXPECT_EQ((std::vector<int16_t>(t.TrackLengthSec.begin() + 1, t.TrackLengthSec.begin() + 4)),
            (std::vector<int16_t>{273, 275, 350}));
}

TEST(BuildTrackTable, LongPregapBeforeTheFirstTrack) {
  FakeDrive d;
  d.LoadDisc(1, {Msf(1, 2, 0), Msf(4, 2, 0)}, Msf(6, 0, 0));
  CdAudio cd(d);
  DiscTable t;
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.TrackEndSec[0], 62);
  EXPECT_EQ(t.TrackLengthSec[1], 180);
  EXPECT_EQ(t.TrackLengthSec[2], 118);
}

TEST(BuildTrackTable, ShorterDiscLeavesTheOldEntriesAbove) {
  FakeDrive d;
  LoadEvenTracks(d, 18, 100);
  CdAudio cd(d);
  DiscTable t;
  t.BuildTrackTable(cd);
  LoadEvenTracks(d, 12, 200);
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.LastTrack, 12);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(t.TrackLengthSec[i], 200) << i;
  for (int i = 13; i <= 18; ++i) EXPECT_EQ(t.TrackLengthSec[i], 100) << i;
}

TEST(BuildTrackTable, ManyTracksUpTo99) {
  for (int n : {31, 40, 99}) {
    FakeDrive d;
    LoadEvenTracks(d, n, 30);
    CdAudio cd(d);
    DiscTable t;
    t.BuildTrackTable(cd);
    EXPECT_EQ(t.LastTrack, n);
    EXPECT_EQ(t.TrackEndSec[n], 2 + 30 * n) << n;
    EXPECT_EQ(t.TrackLengthSec[n], 30) << n;
    EXPECT_EQ(t.TrackLengthSec[n - 1], 30) << n;
  }
}

TEST(BuildTrackTable, HighestTrackAbove99LeavesAnEmptyTable) {
  FakeDrive d;
  LoadEvenTracks(d, 120, 10);
  CdAudio cd(d);
  DiscTable t;
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.LastTrack, 0);
  EXPECT_EQ(t.DiscLengthSec, 0);
  EXPECT_EQ(t.TrackEndSec[0], 0);
}

TEST(BuildTrackTable, LowestTrackAboveOneKeepsTracksAtTheirNumbers) {
  FakeDrive d;
  // Tracks 3 to 5; the drive fails a request for track 1 or 2.
  d.LoadDisc(3, {Msf(0, 2, 0), Msf(5, 0, 0), Msf(9, 0, 0)}, Msf(12, 0, 0));
  CdAudio cd(d);
  DiscTable t;
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.LastTrack, 5);
  EXPECT_EQ((std::vector<int16_t>(t.TrackEndSec.begin(), t.TrackEndSec.begin() + 6)),
            (std::vector<int16_t>{2, 2, 2, 300, 540, 720}));
  EXPECT_EQ(t.TrackLengthSec[1], 0);
  EXPECT_EQ(t.TrackLengthSec[2], 0);
  EXPECT_EQ(t.TrackLengthSec[3], 298);
  EXPECT_EQ(t.TrackLengthSec[5], 180);
}

TEST(BuildTrackTable, LowestTrackZeroStaysInsideTheList) {
  FakeDrive d;
  std::vector<PackedMsf> starts;
  for (int i = 0; i <= 99; ++i) starts.push_back(FramesToMsf(150 + i * 750));
  d.LoadDisc(0, starts, FramesToMsf(150 + 100 * 750));  // tracks 0..99
  CdAudio cd(d);
  DiscTable t;
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.LastTrack, 99);
  EXPECT_EQ(t.TrackEndSec[0], 12) << "where track 1 begins";
  EXPECT_EQ(t.TrackEndSec[99], 1002);
  EXPECT_EQ(t.TrackLengthSec[99], 10);
}

TEST(BuildTrackTable, FailingReadsLeaveZeros) {
  FakeDrive d;
  LoadEvenTracks(d, 3, 100);
  CdAudio cd(d);
  DiscTable t;
  t.BuildTrackTable(cd);
  d.failWith = [](const RecordedCall& c) -> uint16_t {
    return c.ControlCode() == kControlTrackInfo ? 0x8102 : 0;
  };
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.LastTrack, 3);
  EXPECT_EQ(t.DiscLengthSec, 302);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(t.TrackEndSec[i], 0) << i;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(t.TrackLengthSec[i], 0) << i;

  d.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.LastTrack, 0);
  EXPECT_EQ(t.DiscLengthSec, 0);

  // Only the disc information fails; the track starts that follow are read,
  // and entry 0 is still where track 1 begins, not where track 2 does.
  bool infoFailed = false;
  d.failWith = [&](const RecordedCall& c) -> uint16_t {
    if (c.ControlCode() != kControlDiscInfo || infoFailed) return 0;
    infoFailed = true;
    return 0x8102;
  };
  t.BuildTrackTable(cd);
  EXPECT_EQ(t.LastTrack, 0);
  EXPECT_EQ(t.TrackEndSec[0], 2);
}

TEST(ReadPosition, FromTheQChannelOrZeros) {
  FakeDrive d;
  LoadEvenTracks(d, 12, 300);
  d.qChannel = {0, 0x01, 0x12, 0x01, 3, 7, 44, 0, 41, 15, 60};
  CdAudio cd(d);
  DiscTable t;
  t.ReadPosition(cd);
  EXPECT_EQ(t.CurrentTrack, 12);
  EXPECT_EQ(t.TrackMin, 3);
  EXPECT_EQ(t.TrackSec, 7);
  EXPECT_EQ(t.DiscMin, 41);
  EXPECT_EQ(t.DiscSec, 15);

  d.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  t.ReadPosition(cd);
  EXPECT_EQ(t.CurrentTrack, 0);
  EXPECT_EQ(t.TrackMin, 0);
  EXPECT_EQ(t.TrackSec, 0);
  EXPECT_EQ(t.DiscMin, 0);
  EXPECT_EQ(t.DiscSec, 0);
}

}  // namespace
}  // namespace kesp

namespace kesp {
namespace {

// Whether the disc in the drive is the one a table was built for, judged from
// what CdInit read: the same table of contents matches, any other start,
// lead-out or track count does not, nor does a table built from a failed read.
TEST(MatchesDrive, TheSameTableOfContentsOnly) {
  const struct {
    const char* name;
    std::function<void(FakeDrive&)> change;
    bool matches;
  } cases[] = {
      {"the same disc", [](FakeDrive&) {}, true},
      {"a track starts elsewhere", [](FakeDrive& d) { d.starts[2] = Msf(4, 40, 0); }, false},
      {"frames only", [](FakeDrive& d) { d.starts[2] = Msf(4, 35, 10); }, true},
      {"another lead-out", [](FakeDrive& d) { d.leadOut = Msf(16, 0, 0); }, false},
      {"a track more",
       [](FakeDrive& d) { d.LoadDisc(1, {Msf(0, 2, 0), Msf(4, 35, 0), Msf(9, 10, 0), Msf(12, 0, 0)}, Msf(15, 0, 33)); },
       false},
      {"one track less", [](FakeDrive& d) { d.LoadDisc(1, {Msf(0, 2, 0), Msf(4, 35, 0)}, Msf(15, 0, 33)); }, false},
      {"the same starts from track 2",
       [](FakeDrive& d) { d.LoadDisc(2, {Msf(0, 2, 0), Msf(4, 35, 0), Msf(9, 10, 0)}, Msf(15, 0, 33)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDrive d;
    d.LoadDisc(1, {Msf(0, 2, 0), Msf(4, 35, 0), Msf(9, 10, 0)}, Msf(15, 0, 33));
    CdAudio cd(d);
    DiscTable t;
    t.BuildTrackTable(cd);
    c.change(d);
    ASSERT_EQ(cd.CdInit(), 0);
    EXPECT_EQ(t.MatchesDrive(cd), c.matches);
  }
  // A table built while the drive did not answer is not the disc's.
  FakeDrive d;
  d.LoadDisc(1, {Msf(0, 2, 0)}, Msf(5, 0, 0));
  d.failWith = [](const RecordedCall&) { return ErrorStatus(kDriveNotReady); };
  CdAudio cd(d);
  DiscTable t;
  t.BuildTrackTable(cd);
  d.failWith = nullptr;
  ASSERT_EQ(cd.CdInit(), 0);
  EXPECT_FALSE(t.MatchesDrive(cd));
}

// What CdInit saw the drive do, from its answers alone: the busy bit, the
// paused word and the start of the last play in the audio status, the
// Q-channel's track and disc time; out of date once the layer has sent a
// play, stop or resume; a media change kept until taken.
TEST(SeenActivity, FromCdInitsAnswers) {
  FakeDrive d;
  d.LoadDisc(1, {Msf(0, 2, 0), Msf(4, 35, 0)}, Msf(9, 0, 0));
  d.statusBits = kStatusBusy;
  d.audioStart = Msf(4, 35, 0);
  d.qChannel[2] = 0x02;  // track 2 (BCD)
  d.qChannel[8] = 5;     // 05:07 on the disc
  d.qChannel[9] = 7;
  d.media = 0xFF;
  CdAudio cd(d);
  EXPECT_FALSE(cd.SeenActivity().current) << "nothing seen before the first CdInit";
  ASSERT_EQ(cd.CdInit(), 0);
  DriveActivity a = cd.SeenActivity();
  EXPECT_TRUE(a.current);
  EXPECT_TRUE(a.playing);
  EXPECT_FALSE(a.paused);
  EXPECT_EQ(a.playStart, Msf(4, 35, 0));
  EXPECT_EQ(a.track, 2);
  EXPECT_EQ(a.discSec, 307);
  EXPECT_NE(cd.KnownPlayStart(), a.playStart) << "another program's play";
  cd.AdoptDrivePlay();
  EXPECT_EQ(cd.KnownPlayStart(), a.playStart);

  // The change is kept through another CdInit, which heard "not changed".
  ASSERT_EQ(cd.CdInit(), 0);
  EXPECT_TRUE(cd.TakeMediaChanged());
  EXPECT_FALSE(cd.TakeMediaChanged());

  (void)cd.CdPlay(1, 0, -1);
  EXPECT_FALSE(cd.SeenActivity().current) << "the play made the reading old";
  EXPECT_EQ(cd.KnownPlayStart(), Msf(0, 2, 0)) << "the layer's own play";
  d.statusBits = 0;
  d.audioStatusWord = 1;
  ASSERT_EQ(cd.CdInit(), 0);
  a = cd.SeenActivity();
  EXPECT_TRUE(a.current);
  EXPECT_FALSE(a.playing);
  EXPECT_TRUE(a.paused);
  (void)cd.CdStop();
  EXPECT_FALSE(cd.SeenActivity().current);
}

}  // namespace
}  // namespace kesp
