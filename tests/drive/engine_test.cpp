// The drive engine on a hand-driven clock: requests straight into the engine,
// time passing only as the test pulls audio.
#include "drive/engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drive/inprocess_multiplex.h"
#include "tests/drive/fixture_disc.h"
#include "tests/drive/requests.h"

namespace kesp::drive {
namespace {

using testing::Answer;
using testing::FixtureTrack;
using testing::MakeFixture;

constexpr size_t kPairs = kSamplesPerFrame;

// Three 10-second audio tracks: 1 at 00:02:00, 2 at 00:12:00, 3 at 00:22:00;
// lead-out at 00:32:00 (frame 2400).
std::vector<FixtureTrack> ThreeTracks() { return {{10, 0, true}, {10, 0, true}, {10, 0, true}}; }

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine_(MakeFixture(ThreeTracks())), mux_(engine_) {}

  PlayState State() { return engine_.Status().state; }
  // Plays `frames` CD frames' worth of audio.
  void PlayFrames(uint32_t frames) { engine_.Advance(static_cast<uint64_t>(frames) * kPairs); }

  DriveEngine engine_;
  EngineMultiplex mux_;
};

TEST_F(EngineTest, DiscoveryCallsNameOneDriveWithADeviceList) {
  MultiplexRegs regs;
  regs.ax = kGetDriveCount;
  mux_.Interrupt2F(regs, {}, {});
  EXPECT_EQ(regs.bx, 1);
  EXPECT_EQ(regs.cx, 3);  // D:

  std::vector<uint8_t> list(26 * 5, 0xEE);
  regs = {};
  regs.ax = kGetDeviceList;
  regs.carry = true;
  mux_.Interrupt2F(regs, list, {});
  EXPECT_FALSE(regs.carry);
  EXPECT_EQ(list[0], 0);                       // subunit
  EXPECT_NE(list[3] | (list[4] << 8), 0);      // a segment for the device header
  EXPECT_EQ(list[5], 0xEE);                    // only one entry is written

  std::vector<uint8_t> tiny(4, 0);
  regs = {};
  regs.ax = kGetDeviceList;
  mux_.Interrupt2F(regs, tiny, {});
  EXPECT_TRUE(regs.carry);

  regs = {};
  regs.ax = 0x150C;  // a service the drive does not offer
  mux_.Interrupt2F(regs, {}, {});
  EXPECT_TRUE(regs.carry);
}

TEST_F(EngineTest, RequestForAnotherDriveLetterIsRefused) {
  const Answer a = testing::Send(mux_, testing::Header(kShortRequestLength, kCommandStopAudio), {}, /*driveLetter=*/2);
  EXPECT_TRUE(a.carry);
  EXPECT_EQ(a.Error(), kUnknownUnit);
  const Answer b = testing::Stop(mux_);
  EXPECT_FALSE(b.carry);
  EXPECT_EQ(b.status, kStatusDone);
}

// Every malformed or impossible request gets its driver error, and none of
// them changes the drive's state.
TEST_F(EngineTest, BadRequestsGetTheirErrorAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> request;
    std::vector<uint8_t> transfer;
    uint8_t error;
  };
  auto with = [](std::vector<uint8_t> r, size_t at, uint8_t v) {
    r[at] = v;
    return r;
  };
  auto qBlock = [](size_t n) {
    std::vector<uint8_t> b(n, 0);
    b[0] = 12;
    return b;
  };
  const uint32_t leadOut = 2400;
  const std::vector<Case> cases = {
      {"length below a header", [&] { return with(testing::Header(kShortRequestLength, kCommandStopAudio), 0, 12); }, {}, kBadLength},
      {"length beyond the block", [&] { return with(testing::Header(kShortRequestLength, kCommandStopAudio), 0, 14); }, {}, kBadLength},
      {"length zero", [&] { return with(testing::Header(kShortRequestLength, kCommandStopAudio), 0, 0); }, {}, kBadLength},
      {"subunit 1", [&] { return with(testing::Header(kShortRequestLength, kCommandStopAudio), 1, 1); }, {}, kUnknownUnit},
      {"unknown command", [&] { return testing::Header(13, 7); }, {}, kUnknownCommand},
      {"IOCTL OUTPUT is not offered", [&] { return testing::Header(26, 12); }, {}, kUnknownCommand},
      {"IOCTL shorter than 26", [&] { return with(testing::IoctlRequest(11), 0, 22); }, qBlock(11), kBadLength},
      {"PLAY shorter than 22", [&] { return with(testing::PlayRequest(0x200, 75), 0, 13); }, {}, kBadLength},
      {"unknown control code", [&] { return testing::IoctlRequest(11); }, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kUnknownCommand},
      {"no control block", [&] { return testing::IoctlRequest(11); }, {}, kBadLength},
      {"transfer length below the block", [&] { return testing::IoctlRequest(10); }, qBlock(11), kBadLength},
      {"transfer length beyond the buffer", [&] { return testing::IoctlRequest(11); }, qBlock(10), kBadLength},
      {"track info for a track not on the disc", [&] { return testing::IoctlRequest(7); }, {11, 4, 0, 0, 0, 0, 0}, kSectorNotFound},
      {"play at the lead-out", [&] { return testing::PlayRequest(FramesToMsf(leadOut), 75); }, {}, kSectorNotFound},
      {"play after the lead-out", [&] { return testing::PlayRequest(FramesToMsf(leadOut + 4500), 75); }, {}, kSectorNotFound},
      {"play no frames", [&] { return testing::PlayRequest(0x200, 0); }, {}, kSectorNotFound},
      {"play a wrapped start", [&] { return testing::PlayRequest(0xFFFFFF00u, 75); }, {}, kSectorNotFound},
      {"play second 60", [&] { return testing::PlayRequest(0x003C00, 75); }, {}, kSectorNotFound},
      {"play frame 75", [&] { return testing::PlayRequest(0x00024B, 75); }, {}, kSectorNotFound},
      {"HSG play past the lead-out", [&] { return testing::PlayRequest(leadOut - 150, 75, 0); }, {}, kSectorNotFound},
      {"unknown addressing mode", [&] { return testing::PlayRequest(0x200, 75, 2); }, {}, kGeneralFailure},
      {"resume while stopped", [&] { return testing::Header(kShortRequestLength, kCommandResumeAudio); }, {}, kGeneralFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EngineStatus before = engine_.Status();
    const Answer a = testing::Send(mux_, c.request(), c.transfer);
    EXPECT_FALSE(a.carry);
    EXPECT_EQ(a.status, kStatusError | kStatusDone | c.error);
    const EngineStatus after = engine_.Status();
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(after.absoluteFrame, before.absoluteFrame);
    EXPECT_EQ(after.playEnd, before.playEnd);
  }
  // A request block of fewer than 5 bytes has no room for a status word:
  // the call itself is refused and the bytes stay as they were.
  std::vector<uint8_t> stub = {13, 0, 133, 0x77};
  MultiplexRegs regs;
  regs.ax = kSendRequest;
  regs.cx = 3;
  mux_.Interrupt2F(regs, stub, {});
  EXPECT_TRUE(regs.carry);
  EXPECT_EQ(stub[3], 0x77);
}

TEST_F(EngineTest, IoctlAnswersDescribeTheDisc) {
  const Answer info = testing::Ioctl(mux_, kControlDiscInfo, kDiscInfoLength);
  EXPECT_EQ(info.status, kStatusDone);
  EXPECT_EQ(info.transfer[1], 1);
  EXPECT_EQ(info.transfer[2], 3);
  EXPECT_EQ(LoadLe32(std::span<const uint8_t>(info.transfer), 3), 0x00002000u);  // 00:32:00

  const uint32_t starts[] = {0x00000200, 0x00000C00, 0x00001600};  // 00:02, 00:12, 00:22
  for (uint8_t n = 1; n <= 3; ++n) {
    const Answer t = testing::Ioctl(mux_, kControlTrackInfo, kTrackInfoLength, n);
    EXPECT_EQ(t.status, kStatusDone) << int(n);
    EXPECT_EQ(t.transfer[1], n);
    EXPECT_EQ(LoadLe32(std::span<const uint8_t>(t.transfer), 2), starts[n - 1]) << int(n);
  }

  // A stopped drive that has not played reports the first track's start.
  const testing::QChannel q = testing::ReadQ(mux_);
  EXPECT_EQ(q.track, 0x01);
  EXPECT_EQ(q.index, 0x01);
  EXPECT_EQ(q.relative, 0u);
  EXPECT_EQ(q.absolute, 150u);

  const Answer status = testing::Ioctl(mux_, kControlAudioStatus, kAudioStatusLength);
  EXPECT_EQ(status.transfer[1] | (status.transfer[2] << 8), 0);
  EXPECT_EQ(LoadLe32(std::span<const uint8_t>(status.transfer), 3), 0u);
  EXPECT_EQ(LoadLe32(std::span<const uint8_t>(status.transfer), 7), 0u);

  // A longer transfer buffer than the block is fine: only the block is written.
  std::vector<uint8_t> big(20, 0xEE);
  big[0] = 10;
  const Answer roomy = testing::Send(mux_, testing::IoctlRequest(20), big);
  EXPECT_EQ(roomy.status, kStatusDone);
  EXPECT_EQ(roomy.transfer[7], 0xEE);
}

TEST_F(EngineTest, StopPausesThenStopsAndResumeContinues) {
  ASSERT_EQ(testing::Play(mux_, 150, 750).status, kStatusDone | kStatusBusy);
  PlayFrames(100);
  EXPECT_TRUE(testing::Ioctl(mux_, kControlQChannel, kQChannelLength).Busy());

  // First stop: paused, with the resume point where play was.
  const Answer stop1 = testing::Stop(mux_);
  EXPECT_EQ(stop1.status, kStatusDone);
  EXPECT_EQ(State(), PlayState::kPaused);
  Answer st = testing::Ioctl(mux_, kControlAudioStatus, kAudioStatusLength);
  EXPECT_EQ(st.transfer[1] | (st.transfer[2] << 8), 1);
  EXPECT_EQ(MsfToFrames(LoadLe32(std::span<const uint8_t>(st.transfer), 3)), 250u);
  EXPECT_EQ(MsfToFrames(LoadLe32(std::span<const uint8_t>(st.transfer), 7)), 900u);

  // Paused time plays nothing and the position holds.
  std::vector<int16_t> pcm(kPairs * 2, 1);
  EXPECT_EQ(engine_.Pull(pcm.data(), kPairs), 0u);
  EXPECT_EQ(pcm[0], 0);
  EXPECT_EQ(testing::ReadQ(mux_).absolute, 250u);

  // Resume goes on from the resume point.
  EXPECT_EQ(testing::Resume(mux_).status, kStatusDone | kStatusBusy);
  PlayFrames(50);
  EXPECT_EQ(testing::ReadQ(mux_).absolute, 300u);

  // Stop twice from playing: paused, then fully stopped without a resume point.
  testing::Stop(mux_);
  EXPECT_EQ(testing::Stop(mux_).status, kStatusDone);
  EXPECT_EQ(State(), PlayState::kStopped);
  st = testing::Ioctl(mux_, kControlAudioStatus, kAudioStatusLength);
  EXPECT_EQ(st.transfer[1] | (st.transfer[2] << 8), 0);
  EXPECT_EQ(LoadLe32(std::span<const uint8_t>(st.transfer), 3), 0u);
  EXPECT_EQ(LoadLe32(std::span<const uint8_t>(st.transfer), 7), 0u);
  EXPECT_EQ(testing::Resume(mux_).status, kStatusError | kStatusDone | kGeneralFailure);
  EXPECT_EQ(testing::Stop(mux_).status, kStatusDone);  // stopping a stopped drive is fine

  // A new play while paused replaces the paused one.
  testing::Play(mux_, 900, 75);
  testing::Stop(mux_);
  EXPECT_EQ(testing::Play(mux_, 1650, 75).status, kStatusDone | kStatusBusy);
  EXPECT_EQ(State(), PlayState::kPlaying);
  EXPECT_EQ(testing::ReadQ(mux_).track, 0x03);
}

TEST_F(EngineTest, PulledAudioIsTheRangeFramesAndPlayStopsAtItsEnd) {
  // 100 frames from 00:11:50, across the start of track 2 at 00:12:00.
  const uint32_t start = 11 * 75 + 50, count = 100;
  ASSERT_EQ(testing::Play(mux_, start, count).Error(), 0);
  std::vector<int16_t> got;
  // Uneven pulls, as an audio device asks for them, past the end of the range.
  for (size_t n : {1u, 587u, 588u, 1000u, 4096u, 333u, 70000u}) {
    std::vector<int16_t> pcm(n * 2, 7);
    const size_t played = engine_.Pull(pcm.data(), n);
    got.insert(got.end(), pcm.begin(), pcm.begin() + static_cast<long>(played) * 2);
    for (size_t i = played * 2; i < n * 2; ++i) ASSERT_EQ(pcm[i], 0) << "silence after the range";
  }
  ASSERT_EQ(got.size(), count * kPairs * 2);
  for (uint32_t f = 0; f < count; ++f)
    for (uint32_t i = 0; i < kPairs; i += 97) {
      const size_t at = (static_cast<size_t>(f) * kPairs + i) * 2;
      ASSERT_EQ(got[at], static_cast<int16_t>(start + f)) << "frame " << f;
      ASSERT_EQ(got[at + 1], static_cast<int16_t>(i));
    }
  EXPECT_EQ(State(), PlayState::kStopped);
  const Answer after = testing::Ioctl(mux_, kControlQChannel, kQChannelLength);
  EXPECT_FALSE(after.Busy());
  const testing::QChannel q = testing::ReadQ(mux_);
  EXPECT_EQ(q.absolute, start + count - 1);  // the last frame played
  EXPECT_EQ(q.track, 0x02);
  // The last play is still reported by the audio status after it ended.
  const Answer st = testing::Ioctl(mux_, kControlAudioStatus, kAudioStatusLength);
  EXPECT_EQ(MsfToFrames(LoadLe32(std::span<const uint8_t>(st.transfer), 3)), start);
  EXPECT_EQ(MsfToFrames(LoadLe32(std::span<const uint8_t>(st.transfer), 7)), start + count);
}

// The SDL and paced outputs pull 50 ms (2205 pairs, 3.75 frames) at a time.
// Each frame is read from the disc once however the pulls fall, so a FLAC
// decoder never seeks back and the demo disc renders no frame twice.
TEST(EnginePulls, UnalignedPullsReadEveryFrameOnce) {
  auto owned = MakeFixture(ThreeTracks());
  testing::FixtureDisc& disc = *owned;
  DriveEngine engine(std::move(owned));
  EngineMultiplex mux(engine);
  const uint32_t start = 150 + 30, count = 750;
  ASSERT_EQ(testing::Play(mux, start, count).Error(), 0);
  std::vector<int16_t> pcm(2205 * 2);
  size_t played = 0;
  while (engine.Status().state == PlayState::kPlaying) {
    played += engine.Pull(pcm.data(), 2205);
    ASSERT_EQ(pcm[0], static_cast<int16_t>(start + (played - std::min<size_t>(played, 2205)) / kPairs))
        << "the pull starts where the last one ended";
  }
  EXPECT_EQ(played, size_t{count} * kPairs);
  ASSERT_EQ(disc.timesRead.size(), count);
  EXPECT_EQ(disc.timesRead.begin()->first, start);
  for (const auto& [frame, times] : disc.timesRead) ASSERT_EQ(times, 1) << "frame " << frame;
}

TEST_F(EngineTest, PlayPastTheLeadOutStopsAtTheLeadOut) {
  ASSERT_EQ(testing::Play(mux_, 2400 - 10, 0xFFFFFFFFu).Error(), 0);
  EXPECT_EQ(engine_.Advance(100 * kPairs), 10 * kPairs);
  EXPECT_EQ(State(), PlayState::kStopped);
  EXPECT_EQ(testing::ReadQ(mux_).absolute, 2399u);
}

TEST_F(EngineTest, HighSierraAddressesPlayTheSameFrames) {
  // Sector 750 in HSG is frame 900, 00:12:00, the start of track 2.
  ASSERT_EQ(testing::Send(mux_, testing::PlayRequest(750, 75, 0)).Error(), 0);
  const testing::QChannel q = testing::ReadQ(mux_);
  EXPECT_EQ(q.track, 0x02);
  EXPECT_EQ(q.absolute, 900u);
}

TEST(EngineQChannel, FollowsThePulledFramesInBcd) {
  // Twelve 2-second tracks, so track 12 shows up as BCD 12h.
  std::vector<FixtureTrack> tracks(12, FixtureTrack{2, 0, true});
  DriveEngine engine(MakeFixture(tracks));
  EngineMultiplex mux(engine);
  const uint32_t track12 = 150 + 11 * 150;
  ASSERT_EQ(testing::Play(mux, track12, 150).Error(), 0);
  struct Step {
    uint64_t pairs;        // to pull before reading
    uint32_t relative;     // frames into track 12 afterwards
  };
  // A partial frame does not move the Q-channel until the frame is played.
  const std::vector<Step> steps = {{0, 0}, {587, 0}, {1, 1}, {75 * kPairs, 76}, {10 * kPairs + 300, 86}};
  for (const Step& s : steps) {
    engine.Advance(s.pairs);
    const testing::QChannel q = testing::ReadQ(mux);
    EXPECT_EQ(q.control, 0x01) << "audio track, ADR 1";
    EXPECT_EQ(q.track, 0x12);
    EXPECT_EQ(q.index, 0x01);
    EXPECT_EQ(q.relative, s.relative);
    EXPECT_EQ(q.absolute, track12 + s.relative);
  }
}

TEST(EngineQChannel, PregapReportsIndexZeroCountingDown) {
  // Track 2 has a 2-second pregap (150 frames) before its INDEX 01.
  DriveEngine engine(MakeFixture({{4, 0, true}, {4, 150, true}}));
  EngineMultiplex mux(engine);
  const uint32_t pregap = 150 + 300, index1 = pregap + 150;
  ASSERT_EQ(testing::Play(mux, pregap - 10, 400).Error(), 0);
  testing::QChannel q = testing::ReadQ(mux);
  EXPECT_EQ(q.track, 0x01);
  EXPECT_EQ(q.relative, 290u);
  engine.Advance(10 * kPairs);
  q = testing::ReadQ(mux);
  EXPECT_EQ(q.track, 0x02);
  EXPECT_EQ(q.index, 0x00);
  EXPECT_EQ(q.relative, 150u);
  engine.Advance(149 * kPairs);
  q = testing::ReadQ(mux);
  EXPECT_EQ(q.index, 0x00);
  EXPECT_EQ(q.relative, 1u);
  engine.Advance(kPairs);
  q = testing::ReadQ(mux);
  EXPECT_EQ(q.index, 0x01);
  EXPECT_EQ(q.relative, 0u);
  EXPECT_EQ(q.absolute, index1);
}

TEST(EngineDataTrack, IsPlayedAsSilenceWhileTimeMoves) {
  DriveEngine engine(MakeFixture({{2, 0, false}, {2, 0, true}}));
  EngineMultiplex mux(engine);
  EXPECT_EQ(testing::Ioctl(mux, kControlTrackInfo, kTrackInfoLength, 1).transfer[6] & 0x40, 0x40) << "data track control bit";
  ASSERT_EQ(testing::Play(mux, 150, 300).Error(), 0);
  std::vector<int16_t> pcm(300 * kPairs * 2);
  ASSERT_EQ(engine.Pull(pcm.data(), 300 * kPairs), 300 * kPairs);
  for (size_t i = 0; i < 150 * kPairs * 2; ++i) ASSERT_EQ(pcm[i], 0) << "data frame sample " << i;
  EXPECT_EQ(pcm[150 * kPairs * 2], static_cast<int16_t>(300));  // track 2's first frame is audio
}

TEST_F(EngineTest, EjectAndLoadChangeTheMediaOnce) {
  // A drive that has just come up says its disc is new, once: a player that
  // knew the service before it went takes the disc afresh.
  EXPECT_EQ(static_cast<int8_t>(testing::Ioctl(mux_, kControlMediaChanged, kMediaChangedLength).transfer[1]), -1);
  EXPECT_EQ(static_cast<int8_t>(testing::Ioctl(mux_, kControlMediaChanged, kMediaChangedLength).transfer[1]), 1);
  testing::Play(mux_, 150, 750);
  PlayFrames(10);

  engine_.Eject();
  EXPECT_EQ(State(), PlayState::kStopped);
  // With the tray open every request is "drive not ready", without busy.
  const std::vector<std::function<Answer()>> requests = {
      [&] { return testing::Ioctl(mux_, kControlMediaChanged, kMediaChangedLength); },  [&] { return testing::Ioctl(mux_, kControlDiscInfo, kDiscInfoLength); },
      [&] { return testing::Ioctl(mux_, kControlTrackInfo, kTrackInfoLength, 1); }, [&] { return testing::Ioctl(mux_, kControlQChannel, kQChannelLength); },
      [&] { return testing::Ioctl(mux_, kControlAudioStatus, kAudioStatusLength); }, [&] { return testing::Play(mux_, 150, 75); },
      [&] { return testing::Stop(mux_); },          [&] { return testing::Resume(mux_); },
  };
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(requests[i]().status, kStatusError | kStatusDone | kDriveNotReady) << "request " << i;
  std::vector<int16_t> pcm(kPairs * 2);
  EXPECT_EQ(engine_.Pull(pcm.data(), kPairs), 0u);

  engine_.Load(MakeFixture({{5, 0, true}}));
  const Answer first = testing::Ioctl(mux_, kControlMediaChanged, kMediaChangedLength);
  EXPECT_EQ(first.status, kStatusDone);
  EXPECT_EQ(static_cast<int8_t>(first.transfer[1]), -1);
  EXPECT_EQ(static_cast<int8_t>(testing::Ioctl(mux_, kControlMediaChanged, kMediaChangedLength).transfer[1]), 1);
  EXPECT_EQ(testing::Ioctl(mux_, kControlDiscInfo, kDiscInfoLength).transfer[2], 1);
  EXPECT_EQ(State(), PlayState::kStopped);
  EXPECT_EQ(testing::ReadQ(mux_).absolute, 150u);

  // A load over a disc that plays also resets the play and reports the change.
  testing::Play(mux_, 150, 300);
  engine_.Load(MakeFixture(ThreeTracks()));
  EXPECT_EQ(State(), PlayState::kStopped);
  EXPECT_EQ(static_cast<int8_t>(testing::Ioctl(mux_, kControlMediaChanged, kMediaChangedLength).transfer[1]), -1);
  EXPECT_EQ(testing::Resume(mux_).Error(), kGeneralFailure);
}

// The volume scales every sample the drive plays, never above the disc's
// own, from the next pull on; it stays through another track and another disc.
TEST_F(EngineTest, VolumeScalesThePulledAudioAndStays) {
  const auto firstSample = [&](uint32_t start) {
    EXPECT_EQ(testing::Play(mux_, start, 75).Error(), 0);
    std::vector<int16_t> pcm(kPairs * 2);
    EXPECT_EQ(engine_.Pull(pcm.data(), kPairs), kPairs);
    return pcm;
  };
  // The fixture's left samples are the frame number, the right ones the
  // sample's place in its frame.
  EXPECT_EQ(firstSample(1000)[0], 1000);
  const struct {
    double set, got;
    int16_t left;
  } cases[] = {{0.5, 0.5, 500}, {0.0, 0.0, 0}, {1.25, 1.0, 1000}, {-3, 0.0, 0}, {0.25, 0.25, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    engine_.SetVolume(c.set);
    EXPECT_DOUBLE_EQ(engine_.Volume(), c.got);
    const std::vector<int16_t> pcm = firstSample(1000);
    EXPECT_EQ(pcm[0], c.left);
    EXPECT_EQ(pcm[2 * 400 + 1], static_cast<int16_t>(400 * c.got));
  }
  // Another track, another disc: still a quarter.
  EXPECT_EQ(firstSample(2000)[0], 500);
  engine_.Load(MakeFixture(ThreeTracks()));
  EXPECT_DOUBLE_EQ(engine_.Volume(), 0.25);
  EXPECT_EQ(firstSample(1200)[0], 300);
}

TEST(EngineStartup, WithoutADiscTheTrayIsOpen) {
  DriveEngine engine(nullptr);
  EngineMultiplex mux(engine);
  EXPECT_EQ(testing::Ioctl(mux, kControlMediaChanged, kMediaChangedLength).Error(), kDriveNotReady);
  EXPECT_FALSE(engine.Status().discIn);
}

}  // namespace
}  // namespace kesp::drive
