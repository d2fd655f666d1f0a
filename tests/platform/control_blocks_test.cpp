// The control blocks as the drive fills them, byte for byte, for a table of
// drive states. The engine and the drive-state page both answer through this
// one filler, so their agreement (tests/drive/drive_page_test.cpp) cannot
// show a byte that both get wrong: this table does.
#include "platform/wire/control_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/device_request.h"

namespace kesp::wire {
namespace {

// Track 1 from 00:02:00; track 2 a data track from 00:07:00; track 3 with
// pre-emphasis and a pregap from 00:10:00 to its start at 00:12:00; the
// lead-out at 00:16:00.
constexpr PageTrack kTracks[] = {
    {150, 150, 1, 0, 1, 0},
    {525, 525, 2, 0, 0, 0},
    {900, 750, 3, 1, 1, 0},
};

ControlBlockState Disc() {
  ControlBlockState s;
  s.discIn = true;
  s.first = 1;
  s.last = 3;
  s.leadOut = 1200;
  s.head = 150;
  s.tracks = kTracks;
  return s;
}

constexpr uint8_t kUnwritten = 0xCC;

struct Case {
  const char* name;
  ControlBlockState state;
  uint8_t code;
  uint8_t arg;                  // byte 1 as the caller leaves it (the track number)
  std::vector<uint8_t> answer;  // the whole block after the fill
  int16_t error;                // 0, or the driver's error the status word carries
};

std::vector<Case> Cases() {
  ControlBlockState open;
  ControlBlockState changed = Disc();
  changed.mediaChanged = true;
  ControlBlockState inPregap = Disc();
  inPregap.head = 800;  // 100 frames before track 3
  inPregap.play = PagePlay::kPlaying;
  inPregap.haveRange = true;
  ControlBlockState inData = Disc();
  inData.head = 600;
  ControlBlockState paused = Disc();
  paused.play = PagePlay::kPaused;
  paused.haveRange = true;
  paused.head = 700;
  paused.playStart = 600;
  paused.playEnd = 1000;
  ControlBlockState stoppedInRange = paused;
  stoppedInRange.play = PagePlay::kStopped;
  ControlBlockState fullyStopped = stoppedInRange;
  fullyStopped.haveRange = false;
  const uint8_t u = kUnwritten;
  return {
      {"the tray open", open, kControlQChannel, u, {12, u, u, u, u, u, u, u, u, u, u}, kDriveNotReady},
      {"the tray open, media changed", open, kControlMediaChanged, u, {9, u}, kDriveNotReady},
      {"a change not yet reported", changed, kControlMediaChanged, u, {9, 0xFF}, 0},
      {"no change", Disc(), kControlMediaChanged, u, {9, 1}, 0},
      {"disc info", Disc(), kControlDiscInfo, u, {10, 1, 3, 0, 16, 0, 0}, 0},
      {"track info of an audio track", Disc(), kControlTrackInfo, 1, {11, 1, 0, 2, 0, 0, 0x00}, 0},
      {"track info of a data track", Disc(), kControlTrackInfo, 2, {11, 2, 0, 7, 0, 0, 0x40}, 0},
      {"track info of a track with pre-emphasis", Disc(), kControlTrackInfo, 3, {11, 3, 0, 12, 0, 0, 0x10}, 0},
      {"track info of a track the disc lacks", Disc(), kControlTrackInfo, 4, {11, 4, u, u, u, u, u}, kSectorNotFound},
      {"Q-channel at the first track's start", Disc(), kControlQChannel, u, {12, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 2, 0}, 0},
      {"Q-channel in a pregap, counting down", inPregap, kControlQChannel, u,
       {12, 0x11, 0x03, 0x00, 0, 1, 25, 0, 0, 10, 50}, 0},
      {"Q-channel in a data track", inData, kControlQChannel, u, {12, 0x41, 0x02, 0x01, 0, 1, 0, 0, 0, 8, 0}, 0},
      {"audio status paused: resumes from the head", paused, kControlAudioStatus, u,
       {15, 1, 0, 25, 9, 0, 0, 25, 13, 0, 0}, 0},
      {"audio status stopped in its range", stoppedInRange, kControlAudioStatus, u,
       {15, 0, 0, 0, 8, 0, 0, 25, 13, 0, 0}, 0},
      {"audio status fully stopped", fullyStopped, kControlAudioStatus, u, {15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"a code the drive does not answer", Disc(), 7, u, {7, u, u, u, u, u, u}, kUnknownCommand},
  };
}

TEST(ControlBlocks, EachBlockIsFilledToTheByteAndNoFurther) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // One byte more than the block, which no answer may touch.
    std::vector<uint8_t> block(c.answer.size() + 1, kUnwritten);
    block[0] = c.code;
    block[1] = c.arg;
    const uint16_t error = FillControlBlock(c.state, block);
    EXPECT_EQ(error, c.error == 0 ? 0 : ErrorStatus(c.error));
    std::vector<uint8_t> expected = c.answer;
    expected.push_back(kUnwritten);
    EXPECT_EQ(block, expected);
  }
}

}  // namespace
}  // namespace kesp::wire
