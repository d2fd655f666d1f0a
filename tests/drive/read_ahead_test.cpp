// The engine playing a drive through its read-ahead, on the scripted drive:
// reads held, slowed and failed at chosen frames, and pulls made by the
// test, so that "no gap" is seen in the samples themselves.
#include "drive/read_ahead.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drive/engine.h"
#include "drive/scripted_drive.h"
#include "drive/service/control.h"
#include "tests/drive/fixture_disc.h"

namespace kesp::drive {
namespace {

using testing::FixtureTrack;

constexpr int kDeadlineMs = 60000;  // only ends a hung run
constexpr uint32_t kAhead = 150;     // two seconds of read-ahead
constexpr uint32_t kTrack2 = 150 + 30 * 75;

// Two 30-second tracks of the fixture disc, whose every sample says which
// frame and which pair of it it is.
class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest()
      : drive_(std::make_shared<ScriptedDrive>(
            "/dev/sr0", std::shared_ptr<DiscSource>(testing::MakeFixture({{30, 0, true}, {30, 0, true}})))) {
    auto disc = std::make_unique<ReadAheadDisc>(drive_->OpenMedium().value(), "drive /dev/sr0", kAhead);
    disc_ = disc.get();
    engine_ = std::make_unique<DriveEngine>(std::move(disc));
  }

  // Pulls `pairs` sample pairs in the audio output's 50 ms steps, appending
  // them to `played_`.
  void Pull(size_t pairs) {
    std::vector<int16_t> chunk(2205 * 2);
    while (pairs > 0) {
      const size_t n = std::min<size_t>(pairs, 2205);
      ASSERT_EQ(engine_->Pull(chunk.data(), n), n) << "the drive plays on";
      played_.insert(played_.end(), chunk.begin(), chunk.begin() + n * 2);
      pairs -= n;
    }
  }

  // Waits for the reader to fill the buffer from the head on, then pulls:
  // play at a pace the drive keeps up with.
  void PlayKeptUp(uint32_t frames) {
    for (uint32_t done = 0; done < frames; done += 25) {
      disc_->WaitBuffered(engine_->Status().absoluteFrame, 30, kDeadlineMs);
      Pull(25 * kSamplesPerFrame);
    }
  }

  // Starts a play at `frame` and pulls until its first sample comes in.
  void StartAt(uint32_t frame) {
    ASSERT_EQ(engine_->Play(frame, 60 * 75), 0);
    // The first pull finds nothing read yet and sends the reader there; its
    // silence is the drive spinning up.
    int16_t pair[2];
    engine_->Pull(pair, 1);
    disc_->WaitBuffered(frame, 1, kDeadlineMs);
    played_.clear();
  }

  // Checks that `played_` is the disc's samples from frame `from` on, in
  // order, with silence only at `silentAt` pairs into it (`silentPairs` of
  // it): a gap, during which the head waits, or with `inPlace` frames that
  // played as silence. Returns the frame after the last one played.
  uint32_t ExpectContinuous(uint32_t from, size_t silentAt = SIZE_MAX, size_t silentPairs = 0,
                            bool inPlace = false) {
    uint32_t frame = from, pair = 0;
    for (size_t i = 0; i < played_.size() / 2; ++i) {
      const int16_t left = played_[2 * i], right = played_[2 * i + 1];
      if (i >= silentAt && i < silentAt + silentPairs) {
        EXPECT_EQ(left, 0) << "silence at pair " << i;
        EXPECT_EQ(right, 0);
        if (inPlace && ++pair == kSamplesPerFrame) {
          pair = 0;
          ++frame;
        }
        continue;
      }
      if (left != static_cast<int16_t>(frame & 0x7FFF) || right != static_cast<int16_t>(pair)) {
        ADD_FAILURE() << "pair " << i << " is frame " << left << " pair " << right << ", not frame " << frame
                      << " pair " << pair;
        return frame;
      }
      if (++pair == kSamplesPerFrame) {
        pair = 0;
        ++frame;
      }
    }
    return frame;
  }

  std::shared_ptr<ScriptedDrive> drive_;
  ReadAheadDisc* disc_;
  std::unique_ptr<DriveEngine> engine_;
  std::vector<int16_t> played_;
};

TEST_F(ReadAheadTest, AStallShorterThanTheBufferLeavesNoGap) {
  StartAt(150);
  PlayKeptUp(100);
  // The drive stalls on a frame still to come; the play goes on from the
  // buffer while the read waits, for less than the buffer holds.
  const uint32_t head = engine_->Status().absoluteFrame;
  disc_->WaitBuffered(head, kAhead, kDeadlineMs);
  drive_->HoldReadsAt(head + kAhead + 4);
  Pull(60 * kSamplesPerFrame);
  ASSERT_TRUE(drive_->WaitUntilHeld(kDeadlineMs));
  Pull(60 * kSamplesPerFrame);
  drive_->Release();
  PlayKeptUp(200);
  EXPECT_EQ(ExpectContinuous(150), 150u + 100 + 120 + 200);
  EXPECT_EQ(engine_->Status().gaps, 0u);
}

TEST_F(ReadAheadTest, ALongerStallPlaysSilenceIsCountedAndResumesWhereItStopped) {
  StartAt(150);
  PlayKeptUp(50);
  const uint32_t stall = engine_->Status().absoluteFrame + kAhead + 20;
  drive_->HoldReadsAt(stall);
  // Pulls until the buffer runs dry and the play goes silent.
  size_t pulled = 0;
  while (engine_->Status().gaps == 0 && pulled < 10 * kAhead * kSamplesPerFrame) {
    // The reader keeps up until the read that holds the stalled frame (at
    // most 8 frames before it).
    const uint32_t head = engine_->Status().absoluteFrame;
    if (head + 8 < stall) disc_->WaitBuffered(head, std::min(30u, stall - 8 - head), kDeadlineMs);
    Pull(kSamplesPerFrame);
    pulled += kSamplesPerFrame;
  }
  ASSERT_EQ(engine_->Status().gaps, 1u);
  Pull(40 * kSamplesPerFrame);  // silence while the drive is stuck
  EngineStatus s = engine_->Status();
  EXPECT_EQ(s.state, PlayState::kPlaying);
  EXPECT_EQ(s.gaps, 1u) << "one stall is one gap, however long";
  const size_t gapPairs = s.gapPairs;
  EXPECT_GE(gapPairs, 40u * kSamplesPerFrame);
  // The head waits at the frame the drive has not given.
  const uint32_t heldAt = s.absoluteFrame;
  EXPECT_LE(heldAt, stall);
  EXPECT_GE(heldAt + 8, stall) << "the buffer ran dry at the stalled read";

  drive_->Release();
  PlayKeptUp(100);
  const size_t silentAt = static_cast<size_t>(heldAt - 150) * kSamplesPerFrame;
  EXPECT_EQ(ExpectContinuous(150, silentAt, gapPairs), heldAt + 100);
  s = engine_->Status();
  EXPECT_EQ(s.gaps, 1u);
  EXPECT_NE(DescribeDrive(s, 3).find("; 1 gap while the drive read ("), std::string::npos) << DescribeDrive(s, 3);
}

TEST_F(ReadAheadTest, ASeekRefillsFromTheNewPlaceAndIsNoGap) {
  StartAt(150);
  PlayKeptUp(30);
  // The panel's track key, a skip back and a skip forward past the buffer.
  for (const uint32_t to : {kTrack2, 150u + 75, kTrack2 + 20 * 75}) {
    const uint64_t reads = drive_->ReadsStarted();
    StartAt(to);
    EXPECT_GT(drive_->ReadsStarted(), reads);
    PlayKeptUp(50);
    EXPECT_EQ(ExpectContinuous(to), to + 50) << "from " << to;
  }
  EXPECT_EQ(engine_->Status().gaps, 0u);
}

TEST_F(ReadAheadTest, SectorsTheDriveCannotReadAreSilentAndCountedOnTheirTrack) {
  const uint32_t bad = kTrack2 + 40;
  drive_->FailReads(bad, bad + 3);
  StartAt(kTrack2);
  PlayKeptUp(100);
  const size_t at = size_t{40} * kSamplesPerFrame;
  EXPECT_EQ(ExpectContinuous(kTrack2, at, 3 * kSamplesPerFrame, true), kTrack2 + 100);
  const EngineStatus s = engine_->Status();
  ASSERT_EQ(s.damage.size(), 1u);
  EXPECT_EQ(s.damage[0].track, 2);
  EXPECT_EQ(s.damage[0].concealed, 3u);
  EXPECT_EQ(s.gaps, 0u) << "damage is not a gap: the play went on in time";
  EXPECT_NE(DescribeDrive(s, 3).find("; 3 sectors concealed on track 2"), std::string::npos) << DescribeDrive(s, 3);
}

TEST_F(ReadAheadTest, TheDriveIsNotReadUntilPlayAndAGoneDiscLeavesAHungReadBehind) {
  EXPECT_EQ(drive_->ReadsStarted(), 0u) << "a disc that is not played does not spin";
  StartAt(150);
  PlayKeptUp(10);
  drive_->HoldReadsAt(engine_->Status().absoluteFrame + kAhead + 2);
  Pull(20 * kSamplesPerFrame);
  ASSERT_TRUE(drive_->WaitUntilHeld(kDeadlineMs));
  // The tray opens while the drive hangs in a read: the disc goes at once.
  engine_->Eject();
  EXPECT_FALSE(engine_->Status().discIn);
  drive_->Release();
}

}  // namespace
}  // namespace kesp::drive
