#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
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

// Waits, up to a deadline that only ends a hung run, for `done`.
template <typename Done>
bool WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SdlSpeaker, TheDeviceSleepsWhileSilentAndWakesForTheNextTone) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlSpeaker speaker;
  ASSERT_FALSE(speaker.silent());
  // Clicks as the buttons sound them: one, then another after the device
  // went to sleep, then a run of them and a stop in the middle of one.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(WaitFor([&] { return !speaker.DeviceOpen(); })) << "the device stays open while silent";
    speaker.Queue({1193180 / 1000, 44});
    EXPECT_TRUE(speaker.DeviceOpen()) << "a tone was queued to a closed device";
    EXPECT_TRUE(speaker.Busy());
    if (round == 2) {
      speaker.Queue({1193180 / 1500, 44});
      speaker.Stop();
      EXPECT_FALSE(speaker.Busy());
    }
    ASSERT_TRUE(WaitFor([&] { return !speaker.Busy(); })) << "the tone never played out";
  }
  ASSERT_TRUE(WaitFor([&] { return !speaker.DeviceOpen(); }));
  EXPECT_FALSE(speaker.silent());
}

}  // namespace
}  // namespace kesp
