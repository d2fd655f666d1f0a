// The read-ahead between a drive and the audio, on the scripted drive read
// at 4×: ten minutes of play while reads stall 300 to 2,000 ms at random
// (seeded), counting the gaps (goal 0 with the default buffer) and giving
// the buffer's memory (goal under 2 MB); and how soon a seek has its first
// frame read at the new place (goal under 200 ms).
//
// The ten minutes run at --scale times real speed (default 20, half a
// minute): the drive's pace, the stalls and the audio output's pulls are all
// shortened by the same factor, so the buffer sees the same race. --scale 1
// plays the ten minutes in real time; --frames N tries another buffer size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "drive/engine.h"
#include "drive/read_ahead.h"
#include "drive/scripted_drive.h"

namespace {

using namespace kesp;
using namespace kesp::drive;
using Clock = std::chrono::steady_clock;

constexpr double kFourTimes = 4.0 * kFramesPerSecond;
constexpr size_t kPullPairs = 2205;  // the paced output's 50 ms
constexpr double kStallChance = 0.01;  // per read of 8 frames: a stall every ~11 s of play

struct Player {
  std::shared_ptr<ScriptedDrive> drive;
  ReadAheadDisc* disc = nullptr;
  std::unique_ptr<DriveEngine> engine;
};

Player Make(double seconds, uint32_t frames = kDefaultReadAheadFrames) {
  Player p;
  Result<std::unique_ptr<DiscSource>> tones = MakeToneDisc({seconds}, true);
  if (!tones) {
    std::fprintf(stderr, "bench_read_ahead: %s\n", tones.error().c_str());
    std::exit(1);
  }
  p.drive = std::make_shared<ScriptedDrive>("/dev/sr0", std::shared_ptr<DiscSource>(std::move(tones).value()));
  Result<std::unique_ptr<DriveMedium>> medium = p.drive->OpenMedium();
  if (!medium) {
    std::fprintf(stderr, "bench_read_ahead: %s\n", medium.error().c_str());
    std::exit(1);
  }
  auto disc = std::make_unique<ReadAheadDisc>(std::move(medium).value(), "drive /dev/sr0", frames);
  p.disc = disc.get();
  p.engine = std::make_unique<DriveEngine>(std::move(disc));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 20;
  uint32_t frames = kDefaultReadAheadFrames;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0) scale = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--frames") == 0) frames = static_cast<uint32_t>(std::atoi(argv[i + 1]));
  }
  if (scale < 1) scale = 1;
  int status = 0;

  {
    const double minutes = 10;
    Player p = Make(minutes * 60 + 30, frames);
    p.drive->PaceReads(kFourTimes * scale);
    p.drive->RandomStalls(kStallChance, static_cast<int>(300 / scale), static_cast<int>(2000 / scale), 2026);
    if (p.engine->Play(kLeadInFrames, static_cast<uint32_t>(minutes * 60 * kFramesPerSecond)) != 0) {
      std::printf("FAIL: the drive refused to play the disc\n");
      return 1;
    }
    std::vector<int16_t> out(kPullPairs * 2);
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(0.05 / scale));
    const uint64_t total = static_cast<uint64_t>(minutes * 60 * 44100);
    auto next = Clock::now();
    const auto began = next;
    for (uint64_t played = 0; played < total; played += kPullPairs) {
      p.engine->Pull(out.data(), kPullPairs);
      next += step;
      std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - began).count();
    const EngineStatus s = p.engine->Status();
    std::printf("%.0f minutes of play at %.0f× real speed (%.1f s), reads at 4×, %llu random stalls of 300-2000 ms: "
                "%llu gaps, %.2f s of silence (goal 0 gaps)\n",
                minutes, scale, wall, static_cast<unsigned long long>(p.drive->RandomStallsMade()),
                static_cast<unsigned long long>(s.gaps), static_cast<double>(s.gapPairs) / 44100);
    std::printf("read-ahead buffer: %u frames, %.2f MB (goal under 2 MB)\n", frames,
                static_cast<double>(p.disc->BufferBytes()) / (1024 * 1024));
    if (s.gaps != 0) {
      std::printf("FAIL: the play had gaps\n");
      status = 1;
    }
    if (p.disc->BufferBytes() >= 2u * 1024 * 1024) {
      std::printf("FAIL: the buffer takes 2 MB or more\n");
      status = 1;
    }
  }

  {
    // Seeks in real time: the panel's ±10 s, the slider and track keys.
    Player p = Make(40 * 60);
    p.drive->PaceReads(kFourTimes);
    std::mt19937 random(7);
    std::vector<double> ms;
    int16_t pair[2];
    for (int i = 0; i < 20; ++i) {
      const uint32_t to = kLeadInFrames + std::uniform_int_distribution<uint32_t>(0, 38 * 60 * 75)(random);
      const auto t0 = Clock::now();
      if (p.engine->Play(to, 75 * 60) != 0) {
        std::printf("FAIL: the drive refused a seek to frame %u\n", to);
        return 1;
      }
      p.engine->Pull(pair, 1);  // the audio output's next callback asks for it
      if (p.disc->WaitBuffered(to, 1, 5000) == 0) {
        std::printf("FAIL: a seek's first frame never came\n");
        return 1;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      // Some play there, as a person listens before the next seek.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("seek to the first frame read at the new place, 20 seeks at 4×: median %.1f ms, worst %.1f ms "
                "(goal under 200 ms; heard at the sound device's next callback, at most 46 ms later)\n",
                ms[ms.size() / 2], ms.back());
    if (ms.back() >= 200) {
      std::printf("FAIL: a seek took 200 ms or more\n");
      status = 1;
    }
  }
  return status;
}
