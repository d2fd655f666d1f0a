// The player's own CD layer against the drive: in process, and over the
// socket to a running mscdex. Each side was written from the interface alone,
// so this is where the two have to agree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cd/audio.h"
#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "platform/wire/socket_multiplex.h"
#include "tests/support/scratch_dir.h"

namespace kesp::drive {
namespace {

TEST(CdLayerOnTheEngine, PlaysPausesStopsAndNoticesTheTray) {
  DriveEngine engine(MakeToneDisc({10, 20, 30}).value());
  EngineMultiplex mux(engine);
  CdAudio cd(mux);
  ASSERT_EQ(cd.CdInit(), 0);
  DiscInfoRecord info{};
  ASSERT_EQ(cd.CdGetDiscInfo(info), 0);
  EXPECT_EQ(info[0], 1);
  EXPECT_EQ(info[1], 3);

  ASSERT_EQ(cd.CdPlay(2, 3, -1), 0);
  mux.AdvanceSeconds(1.5);
  PositionRecord pos{};
  ASSERT_EQ(cd.CdGetPosition(pos), 0);
  EXPECT_EQ(pos[0], 0x02);                   // track, BCD
  EXPECT_EQ(pos[2] * 60 + pos[3], 4);        // 3 s offset + 1.5 s played, whole seconds
  EXPECT_EQ(pos[6] * 60 + pos[7], 2 + 10 + 4);

  int16_t paused = -1;
  ASSERT_EQ(cd.CdPause(), 0);
  ASSERT_EQ(cd.CdGetAudioStatus(paused), 0);
  EXPECT_EQ(paused, 1);
  mux.AdvanceSeconds(5);
  ASSERT_EQ(cd.CdGetPosition(pos), 0);
  EXPECT_EQ(pos[2] * 60 + pos[3], 4) << "a paused drive holds its place";
  ASSERT_EQ(cd.CdContinue(), 0);
  ASSERT_EQ(cd.CdGetAudioStatus(paused), 0);
  EXPECT_EQ(paused, 0);
  EXPECT_EQ(engine.Status().state, PlayState::kPlaying);

  ASSERT_EQ(cd.CdStop(), 0);
  EXPECT_EQ(engine.Status().state, PlayState::kStopped);
  EXPECT_EQ(cd.CdContinue(), 0);
  EXPECT_EQ(engine.Status().state, PlayState::kStopped) << "nothing to continue after a full stop";

  engine.Eject();
  EXPECT_EQ(cd.CdInit(), 2);
  engine.Load(MakeToneDisc({5}).value());
  EXPECT_EQ(cd.CdInit(), 0);
  ASSERT_EQ(cd.CdGetDiscInfo(info), 0);
  EXPECT_EQ(info[1], 1);
}

TEST(CdLayerOverTheSocket, WithoutAServiceAsksForMscdex) {
  const kesp::testing::ScratchDir dir("kesp-cd");
  ASSERT_FALSE(dir.Path().empty());
  SocketMultiplex mux(dir / "mscdex.sock");
  CdAudio cd(mux);
  EXPECT_EQ(cd.CdInit(), 35);
}

}  // namespace
}  // namespace kesp::drive
