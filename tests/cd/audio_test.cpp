#include <gtest/gtest.h>

#include <vector>

#include "cd/audio.h"
#include "tests/cd/fake_drive.h"

namespace kesp {
namespace {

using testing::FakeDrive;
using testing::Msf;
using testing::RecordedCall;
using Kinds = std::vector<std::string>;

// A disc whose track 3 starts at 10:00:00 and whose lead-out is 50:00:00.
void LoadFiveTracks(FakeDrive& d) {
  // In frames, track 3 starts at 10 * 4500 = 45000 and the lead-out is at 225000; the play tests
  // below calculate with these two.
  d.LoadDisc(1, {Msf(0, 2, 0), Msf(4, 0, 0), Msf(10, 0, 0), Msf(20, 0, 0), Msf(30, 0, 0)},
             Msf(50, 0, 0));
}

TEST(Conversions, Examples) {
  // 150 frames are two seconds, which go into the second byte: 0x0200.
  EXPECT_EQ(FramesToMsf(150), 0x00000200u);
  EXPECT_EQ(MsfToFrames(0x00000200), 150u);
  // 61, 59 and 74 are 3D, 3B and 4A in hex, the highest second and frame next to a minute above
  // 60.
  EXPECT_EQ(FramesToMsf(4500 * 61 + 75 * 59 + 74), 0x003D3B4Au);
  EXPECT_EQ(MsfToFrames(0xFF000200), 150u) << "byte 3 is not read";
  EXPECT_EQ(BcdToBinary(0x12), 12);
  EXPECT_EQ(BcdToBinary(0x99), 99);
  EXPECT_EQ(BcdToBinary(0x00), 0);
}

TEST(Conversions, InverseBelowHundredMinutes) {
  for (uint32_t n = 0; n < 100 * 4500; ++n) {
    const PackedMsf a = FramesToMsf(n);
    // ASSERT ends the test at the first bad value; EXPECT could report up to 450000 of them.
    ASSERT_LT(a & 0xFF, 75u) << n;
    ASSERT_LT((a >> 8) & 0xFF, 60u) << n;
    ASSERT_EQ(MsfToFrames(a), n);
  }
}

TEST(CdInit, NoExtensionReturns35WithoutRequests) {
  FakeDrive d;
  d.loaded = false;
  CdAudio cd(d);
  EXPECT_EQ(cd.CdInit(), kNoCdRomDrive);
  // The one call is the check for the extension, which is not a drive request.
  EXPECT_EQ(d.calls.size(), 1u);
}

TEST(CdInit, ReadsEverythingInOrder) {
  FakeDrive d;
  LoadFiveTracks(d);
  d.qChannel = {0, 0x01, 0x03, 0x01, 0, 5, 0, 0, 10, 5, 0};
  d.audioStatusWord = 1;
  CdAudio cd(d);
  EXPECT_EQ(cd.CdInit(), 0);
  // An entry is the command, followed by the control code for command 3. Media changed comes
  // first, then the disc info, one read for each of the five tracks, the position and the audio
  // status.
  EXPECT_EQ(d.RequestKinds(),
            (Kinds{"3/9", "3/10", "3/11", "3/11", "3/11", "3/11", "3/11", "3/12", "3/15"}));
  const auto r = d.Requests();
  // Requests 0 and 1 are the media and disc info reads, so track n was asked for in request 1 + n.
  for (std::size_t n = 1; n <= 5; ++n) EXPECT_EQ(r[1 + n].transfer[1], n) << "track asked for";
  // A track's start is kept at its number less one, so track 3 is entry 2.
  EXPECT_EQ(cd.Cache().trackStarts[2], Msf(10, 0, 0));
  EXPECT_EQ(cd.Cache().trackStarts[5], Msf(50, 0, 0)) << "lead-out after the last track";
  EXPECT_EQ(cd.Cache().qChannel[2], 0x03);
  EXPECT_EQ(cd.Cache().audioStatus[1], 1);
}

TEST(CdInit, NoDiscGivesTheFirstError) {
  FakeDrive d;
  d.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  CdAudio cd(d);
  // Of the status 0x8102 only the low byte, 2, is returned, and CdInit ends with the request that
  // failed.
  EXPECT_EQ(cd.CdInit(), kDriveNotReady);
  EXPECT_EQ(d.RequestKinds(), (Kinds{"3/9"}));
}

// The media check comes before the table is cleared, so a failure there keeps the starts of the
// earlier CdInit. A failure later on finds the table already cleared, as the next test shows.
TEST(CdInit, FailingMediaChangedLeavesTheTrackTable) {
  FakeDrive d;
  LoadFiveTracks(d);
  CdAudio cd(d);
  ASSERT_EQ(cd.CdInit(), 0);
  const auto before = cd.Cache().trackStarts;
  d.failWith = [](const RecordedCall& c) -> uint16_t {
    return c.ControlCode() == kControlMediaChanged ? 0x8102 : 0;
  };
  EXPECT_EQ(cd.CdInit(), 2);
  EXPECT_EQ(cd.Cache().trackStarts, before);
}

TEST(ReadToc, FailingTrackInfoKeepsWhatWasStored) {
  FakeDrive d;
  LoadFiveTracks(d);
  d.starts.erase(4);  // the drive cannot find track 4
  CdAudio cd(d);
  EXPECT_EQ(cd.CdInit(), 8);
  EXPECT_EQ(cd.Cache().trackStarts[2], Msf(10, 0, 0));
  EXPECT_EQ(cd.Cache().trackStarts[3], 0u) << "cleared by CdInit, not read";
  // The lead-out has its place after the last track even though one of the track reads failed.
  EXPECT_EQ(cd.Cache().trackStarts[5], Msf(50, 0, 0));
}

TEST(ReadToc, AsksOnlyForTheTracksOfTheDisc) {
  FakeDrive d;
  // Tracks 2 to 4: the drive fails a request for track 1 with error 8.
  d.LoadDisc(2, {Msf(0, 2, 0), Msf(3, 0, 0), Msf(7, 0, 0)}, Msf(9, 0, 0));
  // Entries follow the track number, not the order on the disc: with tracks 2 to 4, entry 0 stays
  // empty, track 2 is entry 1 and the lead-out is entry 4.
  CdAudio cd(d);
  ASSERT_EQ(cd.CdInit(), 0);
  EXPECT_EQ(d.RequestKinds(), (Kinds{"3/9", "3/10", "3/11", "3/11", "3/11", "3/12", "3/15"}));
  const auto r = d.Requests();
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(r[2 + k].transfer[1], 2 + k) << "track asked for";
  EXPECT_EQ(cd.Cache().trackStarts[0], 0u) << "no track 1: its entry stays zero";
  EXPECT_EQ(cd.Cache().trackStarts[1], Msf(0, 2, 0));
  EXPECT_EQ(cd.Cache().trackStarts[3], Msf(7, 0, 0));
  EXPECT_EQ(cd.Cache().trackStarts[4], Msf(9, 0, 0));

  // Track 3 plays from its own start to the lead-out.
  d.calls.clear();
  EXPECT_EQ(cd.CdPlay(3, 0, -1), 0);
  const RecordedCall play = d.Requests().back();
  EXPECT_EQ(play.Command(), kCommandPlayAudio);
  EXPECT_EQ(RequestReader(play.memory).PlayStart(), Msf(3, 0, 0));
  // From 3:00:00 to the lead-out at 9:00:00 are six minutes, or 27000 frames; the start of track 4
  // at 7:00:00 does not end the play.
  EXPECT_EQ(RequestReader(play.memory).PlayCount(), 6u * 60 * 75);

  // A lowest track of 0 is read from track 1 on.
  FakeDrive z;
  z.LoadDisc(0, {Msf(0, 2, 0), Msf(1, 0, 0)}, Msf(2, 0, 0));
  CdAudio zcd(z);
  ASSERT_EQ(zcd.CdInit(), 0);
  // Request 2 is the first one for a track, after the media and disc info reads.
  EXPECT_EQ(z.Requests()[2].transfer[1], 1) << "no request for track 0";
  EXPECT_EQ(zcd.Cache().trackStarts[0], Msf(1, 0, 0));
}

// The table has 100 entries, for 99 tracks and the lead-out. A disc that reports 120 is refused
// before a track is asked for, and the calls that depend on the table fail with the same code and
// leave the caller's data alone.
TEST(ReadToc, HighestTrackAbove99IsAFailedRead) {
  FakeDrive d;
  std::vector<PackedMsf> starts;
  for (int i = 0; i < 120; ++i) starts.push_back(FramesToMsf(150 + 1000 * i));
  d.LoadDisc(1, starts, FramesToMsf(150 + 1000 * 120));
  CdAudio cd(d);
  EXPECT_EQ(cd.CdInit(), kGeneralFailure);
  EXPECT_EQ(d.RequestKinds(), (Kinds{"3/9", "3/10"})) << "no track asked for";
  for (PackedMsf s : cd.Cache().trackStarts) EXPECT_EQ(s, 0u);

  DiscInfoRecord info{};
  // The fill value makes a single written byte visible.
  info.fill(0xAA);
  EXPECT_EQ(cd.CdGetDiscInfo(info), kGeneralFailure);
  for (uint8_t b : info) EXPECT_EQ(b, 0xAA) << "record untouched";
  std::vector<PackedMsf> out(130, 7);
  uint8_t first = 7;
  EXPECT_EQ(cd.CdReadTrackStarts(out, first), kGeneralFailure);
  for (PackedMsf s : out) EXPECT_EQ(s, 7u);
  EXPECT_EQ(first, 7) << "lowest track untouched";
  EXPECT_EQ(cd.CdPlay(5, 0, -1), kGeneralFailure);
}

TEST(ReadToc, NinetyNineTracksFillTheTable) {
  FakeDrive d;
  std::vector<PackedMsf> starts;
  for (int i = 0; i < 99; ++i) starts.push_back(FramesToMsf(150 + 1000 * i));
  d.LoadDisc(1, starts, FramesToMsf(150 + 1000 * 99));
  CdAudio cd(d);
  EXPECT_EQ(cd.CdInit(), 0);
  EXPECT_EQ(cd.Cache().trackStarts[98], FramesToMsf(150 + 1000 * 98));
  // Entry 99 is the last of the table, so a full disc just leaves room for its lead-out.
  EXPECT_EQ(cd.Cache().trackStarts[99], FramesToMsf(150 + 1000 * 99));
  std::vector<PackedMsf> out(100);
  uint8_t first = 0;
  EXPECT_EQ(cd.CdReadTrackStarts(out, first), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(out[99], FramesToMsf(150 + 1000 * 99));
}

TEST(CdReadTrackStarts, TwelveTracksAndTheLeadOut) {
  FakeDrive d;
  std::vector<PackedMsf> starts;
  for (int i = 0; i < 12; ++i) starts.push_back(Msf(4 * i, 2, 0));
  d.LoadDisc(1, starts, Msf(52, 10, 30));
  CdAudio cd(d);
  // The output is longer than needed and filled with a marker, so a fourteenth value would be
  // noticed.
  std::vector<PackedMsf> out(20, 0xDEAD);
  uint8_t first = 0;
  EXPECT_EQ(cd.CdReadTrackStarts(out, first), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], Msf(4 * i, 2, 0));
  // 52:10:30 in hex is 34, 0A and 1E.
  EXPECT_EQ(out[12], 0x00340A1Eu);
  EXPECT_EQ(out[13], 0xDEADu) << "13 values written, no more";
}

TEST(CdReadTrackStarts, WritesNothingOnFailureAndStaysInsideTheOutput) {
  FakeDrive d;
  LoadFiveTracks(d);
  CdAudio cd(d);
  d.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  std::vector<PackedMsf> out(8, 9);
  uint8_t first = 0;
  EXPECT_EQ(cd.CdReadTrackStarts(out, first), 2);
  EXPECT_EQ(out, std::vector<PackedMsf>(8, 9));

  d.failWith = nullptr;
  std::vector<PackedMsf> small(3, 9);
  // An output that is too small is filled as far as it goes and the call still succeeds, so the
  // caller has to provide room for the lead-out to get it.
  EXPECT_EQ(cd.CdReadTrackStarts(small, first), 0);
  EXPECT_EQ(small, (std::vector<PackedMsf>{Msf(0, 2, 0), Msf(4, 0, 0), Msf(10, 0, 0)}));
}

TEST(CdReadTrackStarts, LowestTrackAboveOneStartsTheList) {
  FakeDrive d;
  // Tracks 3 to 5; the drive fails a request for track 1 or 2.
  d.LoadDisc(3, {Msf(0, 2, 0), Msf(5, 0, 0), Msf(9, 0, 0)}, Msf(12, 0, 0));
  CdAudio cd(d);
  std::vector<PackedMsf> out(4, 0);
  uint8_t first = 0;
  EXPECT_EQ(cd.CdReadTrackStarts(out, first), 0);
  // Unlike the cache, this list has no gap for missing tracks: out[0] is track 3 here. The caller
  // needs first to know that out[i] belongs to track first + i.
  EXPECT_EQ(out, (std::vector<PackedMsf>{Msf(0, 2, 0), Msf(5, 0, 0), Msf(9, 0, 0), Msf(12, 0, 0)}));
  EXPECT_EQ(first, 3) << "the list names the track it begins with";
}

// Offset and length are in seconds, the start is packed and the count is in frames. A length of -1
// plays to the lead-out, not to the end of the track.
struct PlayCase {
  int16_t track, offset, length;
  PackedMsf start;
  uint32_t count;
};

TEST(CdPlay, WorkedExamples) {
  // Track 3 with an offset of 20 starts at 45000 + 1500 = 46500 frames, which leaves 178500 to the
  // lead-out; a length of 60 makes that 4500. An offset of 900 adds 67500, giving 112500 frames or
  // minute 25, hex 19. 259 is 0x103, and its low byte is 3.
  const PlayCase cases[] = {
      {3, 0, -1, 0x000A0000, 180000},
      {3, 20, -1, 0x000A1400, 178500},
      {3, 20, 60, 0x000A1400, 4500},
      {3, 0, 30000, 0x000A0000, 180000},  // a length past the lead-out is cut to it
      {5, 0, -1, 0x001E0000, 90000},      // the last track plays to the lead-out
      {3, 900, -1, 0x00190000, 112500},   // the offset carries the start into track 4
      {259, 0, -1, 0x000A0000, 180000},   // only the low byte of the track is used
  };
  for (const PlayCase& c : cases) {
    FakeDrive d;
    LoadFiveTracks(d);
    CdAudio cd(d);
    ASSERT_EQ(cd.CdInit(), 0);
    d.calls.clear();
    EXPECT_EQ(cd.CdPlay(c.track, c.offset, c.length), 0);
    // This has to be an ASSERT, because the third request is read right after it.
    ASSERT_EQ(d.RequestKinds(), (Kinds{"133", "3/12", "132"})) << c.track << " " << c.offset;
    const auto play = d.Requests()[2];
    EXPECT_EQ(play.memory[13], 1);
    EXPECT_EQ(RequestReader(play.memory).PlayStart(), c.start) << c.track << " " << c.offset;
    EXPECT_EQ(RequestReader(play.memory).PlayCount(), c.count) << c.track << " " << c.offset;
  }
}

TEST(CdPlay, OffsetIsUnsignedAndAStartPastTheLeadOutWraps) {
  FakeDrive d;
  LoadFiveTracks(d);
  CdAudio cd(d);
  ASSERT_EQ(cd.CdInit(), 0);
  d.calls.clear();
  // -1 seconds is read as 65535 seconds; the start lies past the lead-out and
  // the request is sent as computed, with the count wrapped below zero.
  (void)cd.CdPlay(3, -1, -1);  // what the drive answers is not the point here
  const auto play = d.Requests().back();
  const uint32_t start = 45000 + 65535u * 75;
  EXPECT_EQ(RequestReader(play.memory).PlayStart(), FramesToMsf(start));
  // Unsigned subtraction wraps at 32 bits, so 225000 - 4960125 gives the same bits here as in the
  // request.
  EXPECT_EQ(RequestReader(play.memory).PlayCount(), uint32_t{225000} - start);
}

TEST(CdPlay, FailingPositionReadSendsNoPlay) {
  FakeDrive d;
  LoadFiveTracks(d);
  CdAudio cd(d);
  ASSERT_EQ(cd.CdInit(), 0);
  d.calls.clear();
  // Only the position read fails. The stop has already gone out by then, so the drive has been
  // told to stop and gets no new play.
  d.failWith = [](const RecordedCall& c) -> uint16_t {
    return c.ControlCode() == kControlQChannel ? 0x8102 : 0;
  };
  EXPECT_EQ(cd.CdPlay(1, 0, -1), 2);
  EXPECT_EQ(d.RequestKinds(), (Kinds{"133", "3/12"}));
}

// The track is checked before the stop is sent, so a refused call leaves whatever is playing
// alone. Track 6 is refused although its entry is filled, because that entry holds the lead-out.
// -1 has the low byte 255, which lies beyond the table.
TEST(CdPlay, TrackWithoutTableEntryIsRefusedUnsent) {
  for (int16_t track : {0, 6, 99, 100, 255, -1}) {
    FakeDrive d;
    LoadFiveTracks(d);
    CdAudio cd(d);
    ASSERT_EQ(cd.CdInit(), 0);
    d.calls.clear();
    EXPECT_EQ(cd.CdPlay(track, 0, -1), kGeneralFailure) << track;
    EXPECT_TRUE(d.calls.empty()) << track;
  }
  FakeDrive none;
  CdAudio cd(none);  // nothing read yet: no disc known
  EXPECT_EQ(cd.CdPlay(1, 0, -1), kGeneralFailure);
  EXPECT_EQ(cd.PlayRange(1, 0, kToEnd), kGeneralFailure);
  EXPECT_TRUE(none.calls.empty());
}

// The second stop is sent only if the first succeeded, and an error of the first is what the
// caller gets.
TEST(CdStop, TwoStopsOrOneOnError) {
  FakeDrive d;
  LoadFiveTracks(d);
  CdAudio cd(d);
  ASSERT_EQ(cd.CdInit(), 0);
  d.calls.clear();
  EXPECT_EQ(cd.CdStop(), 0);
  EXPECT_EQ(d.RequestKinds(), (Kinds{"133", "133"}));

  d.calls.clear();
  d.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  EXPECT_EQ(cd.CdStop(), 2);
  EXPECT_EQ(d.RequestKinds(), (Kinds{"133"}));
}

// Both calls read the status again instead of relying on the cache that CdInit filled, so 3/15
// leads each list. Having nothing to do counts as success. Pausing sends the same command, 133, as
// a stop.
TEST(PauseAndContinue, DecideOnTheStatusWord) {
  const struct {
    bool pause;
    uint16_t status;
    Kinds sent;
  } cases[] = {
      {true, 0, {"3/15", "133"}},  // playing: pause it
      {true, 1, {"3/15"}},         // already paused: nothing more
      {false, 1, {"3/15", "136"}}, // paused: resume
      {false, 0, {"3/15"}},        // playing or stopped: nothing more
  };
  for (const auto& c : cases) {
    FakeDrive d;
    LoadFiveTracks(d);
    d.audioStatusWord = c.status;
    CdAudio cd(d);
    ASSERT_EQ(cd.CdInit(), 0);
    d.calls.clear();
    EXPECT_EQ(c.pause ? cd.CdPause() : cd.CdContinue(), 0);
    EXPECT_EQ(d.RequestKinds(), c.sent) << c.pause << " " << c.status;
  }
}

TEST(CdGetAudioStatus, FailureHandsOutTheLastGoodWord) {
  FakeDrive d;
  LoadFiveTracks(d);
  d.audioStatusWord = 1;
  CdAudio cd(d);
  int16_t status = -5;
  EXPECT_EQ(cd.CdGetAudioStatus(status), 0);
  EXPECT_EQ(status, 1);
  d.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  // The drive would now report 0, so the 1 expected below can only be the word kept from the
  // earlier read.
  d.audioStatusWord = 0;
  // The start value of -5 shows that the output is written even when the call fails, unlike the
  // records in the next test.
  status = -5;
  EXPECT_EQ(cd.CdGetAudioStatus(status), 2);
  EXPECT_EQ(status, 1);

  FakeDrive never;
  never.failWith = d.failWith;
  CdAudio fresh(never);
  status = -5;
  EXPECT_EQ(fresh.CdGetAudioStatus(status), 2);
  EXPECT_EQ(status, 0) << "no successful read yet";
}

TEST(Records, CopiedOnSuccessOnly) {
  FakeDrive d;
  LoadFiveTracks(d);
  d.qChannel = {0, 0x01, 0x12, 0x01, 3, 7, 20, 0, 41, 15, 60};
  CdAudio cd(d);
  PositionRecord pos{};
  EXPECT_EQ(cd.CdGetPosition(pos), 0);
  // The record is the cached data without its first two bytes, and 0x12 is passed on as read, not
  // converted from BCD.
  EXPECT_EQ(pos, (PositionRecord{0x12, 0x01, 3, 7, 20, 0, 41, 15, 60}));
  DiscInfoRecord info{};
  EXPECT_EQ(cd.CdGetDiscInfo(info), 0);
  // Lowest and highest track come first, then the lead-out of 50:00:00 with its frame byte first:
  // 0, 0, 50 and a zero.
  EXPECT_EQ(info, (DiscInfoRecord{1, 5, 0, 0, 50, 0}));

  d.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  pos.fill(0xAB);
  info.fill(0xAB);
  EXPECT_EQ(cd.CdGetPosition(pos), 2);
  EXPECT_EQ(cd.CdGetDiscInfo(info), 2);
  for (uint8_t b : pos) EXPECT_EQ(b, 0xAB);
  for (uint8_t b : info) EXPECT_EQ(b, 0xAB);
}

}  // namespace
}  // namespace kesp
