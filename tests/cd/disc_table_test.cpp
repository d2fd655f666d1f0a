#include <gtest/gtest.h>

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
