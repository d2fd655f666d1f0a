#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_speaker.h"
#include "platform/tones.h"

namespace kesp {
namespace {

TEST(SdlSpeaker, WithoutASoundDeviceItSaysSoOnceAndTheClickStillTakesItsTime) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  SdlSpeaker speaker;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(speaker.silent());
  EXPECT_EQ(err.rfind("kesp: no sound device (", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  SdlClock clock;
  Tones tones(speaker, clock);
  const int64_t before = clock.NowUnits();
  tones.PlayClick();
  EXPECT_GE(clock.NowUnits(), before + 43);
  EXPECT_FALSE(speaker.Busy());
}

TEST(SdlSpeaker, TheDummyDeviceTakesTones) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlSpeaker speaker;
  ASSERT_FALSE(speaker.silent());
  EXPECT_GT(speaker.sampleRate(), 0);
  speaker.Queue({190, 38});
  speaker.Queue({39, 44});  // above hearing: rendered as silence
  EXPECT_TRUE(speaker.Busy());
  speaker.Stop();
  EXPECT_FALSE(speaker.Busy());
}

}  // namespace
}  // namespace kesp
