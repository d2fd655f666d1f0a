// What the disc sources cost while a disc plays, and what loading an image
// costs. The one-second reads show a source's own cost; the play benchmarks
// pull through the drive engine in the 50 ms pieces (3.75 frames, never
// aligned to frames) that the service's audio outputs pull, so whatever a
// source does about reads that start inside a frame shows here. The
// service's goal is well under 20 ms per second of audio (2 % of a core).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "drive/disc.h"
#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "tests/support/scratch_dir.h"

namespace kesp::drive {
namespace {

constexpr uint32_t kSecond = kFramesPerSecond;

void ReadSeconds(benchmark::State& state, DiscSource& disc) {
  std::vector<int16_t> buffer(size_t{kSecond} * kSamplesPerFrame * 2);
  const Toc& toc = disc.GetToc();
  uint32_t frame = toc.tracks.front().start;
  for (auto _ : state) {
    disc.ReadAudio(frame, kSecond, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    frame += kSecond;
    if (frame + kSecond > toc.leadOut) frame = toc.tracks.front().start;
  }
  state.SetItemsProcessed(state.iterations() * kSecond);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kSecond),
                                                  benchmark::Counter::kIsRate);
}

void BM_DemoDiscOneSecond(benchmark::State& state) {
  auto disc = MakeDemoDisc();
  ReadSeconds(state, *disc);
}
BENCHMARK(BM_DemoDiscOneSecond)->Unit(benchmark::kMillisecond);

void BM_ToneDiscOneSecond(benchmark::State& state) {
  auto disc = MakeToneDisc({300, 300}).value();
  ReadSeconds(state, *disc);
}
BENCHMARK(BM_ToneDiscOneSecond)->Unit(benchmark::kMillisecond);

// A scratch folder removed at the end of the benchmark.
struct Scratch : kesp::testing::ScratchDir {
  Scratch() : kesp::testing::ScratchDir("kesp-bench"), path(Path()) {}
  std::string path;
};

// A FLAC image of ten minutes of noise-like samples (which compress poorly and
// so decode slowly), read as the play engine reads it. Reports the process's
// peak resident memory after the reads.
void BM_FlacImageOneSecond(benchmark::State& state) {
  const Scratch scratch;
  const std::string& folder = scratch.path;
  if (folder.empty()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string flac = folder + "/image.flac";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(flac.c_str(), SFM_WRITE, &info);
  std::vector<int16_t> second(44100 * 2);
  uint32_t x = 12345;
  for (int s = 0; s < 600; ++s) {
    for (int16_t& v : second) {
      x = x * 1664525u + 1013904223u;
      v = static_cast<int16_t>(x >> 16);
    }
    sf_writef_short(out, second.data(), 44100);
  }
  sf_close(out);
  std::ofstream(folder + "/image.cue") << "FILE image.flac FLAC\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                          " TRACK 02 AUDIO\n  INDEX 01 05:00:00\n";
  auto loaded = LoadCueImage(folder + "/image.cue");
  std::unique_ptr<DiscSource> disc = loaded ? std::move(loaded).value() : nullptr;
  if (!disc) {
    state.SkipWithError(loaded.error().c_str());
  } else {
    ReadSeconds(state, *disc);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  disc.reset();
}
BENCHMARK(BM_FlacImageOneSecond)->Unit(benchmark::kMillisecond);


// A FLAC file of `seconds` of noise-like stereo (slow to decode, as music is).
bool WriteNoiseFlac(const std::string& path, int seconds) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
  if (out == nullptr) return false;
  std::vector<int16_t> second(44100 * 2);
  uint32_t x = 12345;
  for (int s = 0; s < seconds; ++s) {
    for (size_t i = 0; i < second.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      // A slow tone under the noise, so the encoder does some work.
      second[i] = static_cast<int16_t>(static_cast<int16_t>(x >> 16) / 4 + (i % 400) * 40 - 8000);
    }
    sf_writef_short(out, second.data(), 44100);
  }
  sf_close(out);
  return true;
}

// PLAY AUDIO from `start` for `count` frames, as the player sends it.
void PlayRange(drive::EngineMultiplex& mux, uint32_t start, uint32_t count) {
  std::vector<uint8_t> request(22, 0);
  request[0] = 22;
  request[2] = 132;
  request[13] = 1;  // Red Book addressing
  request[14] = static_cast<uint8_t>(start % 75);
  request[15] = static_cast<uint8_t>(start % 4500 / 75);
  request[16] = static_cast<uint8_t>(start / 4500);
  for (int i = 0; i < 4; ++i) request[18 + i] = static_cast<uint8_t>(count >> (8 * i));
  MultiplexRegs regs;
  regs.ax = kSendRequest;
  regs.cx = 3;
  mux.Interrupt2F(regs, request, {});
}

// Plays `disc` through the engine in 50 ms pulls. Reports the CPU time per
// second of audio played (ms_per_audio_s).
void PlayThroughEngine(benchmark::State& state, std::unique_ptr<DiscSource> disc) {
  const Toc toc = disc->GetToc();
  DriveEngine engine(std::move(disc));
  EngineMultiplex mux(engine);
  constexpr size_t kPull = 44100 / 20;
  std::vector<int16_t> pcm(kPull * 2);
  uint64_t pairs = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (engine.Status().state != PlayState::kPlaying)
      PlayRange(mux, toc.tracks.front().start, toc.leadOut - toc.tracks.front().start);
    pairs += engine.Pull(pcm.data(), kPull);
    benchmark::DoNotOptimize(pcm.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["ms_per_audio_s"] = 1000.0 * seconds / (static_cast<double>(pairs) / 44100.0);
}

void BM_FlacImagePlay50msPulls(benchmark::State& state) {
  Scratch dir;
  if (dir.path.empty() || !WriteNoiseFlac(dir.path + "/image.flac", 120)) {
    state.SkipWithError("cannot write the FLAC file");
    return;
  }
  std::ofstream(dir.path + "/image.cue") << "FILE image.flac FLAC\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                            " TRACK 02 AUDIO\n  INDEX 01 01:00:00\n";
  auto loaded = LoadCueImage(dir.path + "/image.cue");
  if (!loaded) {
    state.SkipWithError(loaded.error().c_str());
    return;
  }
  PlayThroughEngine(state, std::move(loaded).value());
}
BENCHMARK(BM_FlacImagePlay50msPulls)->Unit(benchmark::kMicrosecond);

void BM_DemoDiscPlay50msPulls(benchmark::State& state) { PlayThroughEngine(state, MakeDemoDisc()); }
BENCHMARK(BM_DemoDiscPlay50msPulls)->Unit(benchmark::kMicrosecond);

// Loading a 20-minute FLAC + CUE image (four tracks) against libsndfile's
// own sf_open of the same file, interleaved in one loop so both see the same
// cache and load. Goal: of_sf_open below 2.
void BM_LoadFlacImage20Minutes(benchmark::State& state) {
  Scratch dir;
  const std::string flac = dir.path + "/album.flac";
  if (dir.path.empty() || !WriteNoiseFlac(flac, 20 * 60)) {
    state.SkipWithError("cannot write the FLAC file");
    return;
  }
  std::ofstream(dir.path + "/album.cue") << "FILE album.flac FLAC\n"
                                            " TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                            " TRACK 02 AUDIO\n  INDEX 01 05:00:00\n"
                                            " TRACK 03 AUDIO\n  INDEX 01 10:00:00\n"
                                            " TRACK 04 AUDIO\n  INDEX 01 15:00:00\n";
  using Clock = std::chrono::steady_clock;
  Clock::duration load{}, open{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto loaded = LoadCueImage(dir.path + "/album.cue");
    const auto t1 = Clock::now();
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    std::move(loaded).value().reset();
    state.PauseTiming();
    const auto t2 = Clock::now();
    SF_INFO info{};
    SNDFILE* f = sf_open(flac.c_str(), SFM_READ, &info);
    const auto t3 = Clock::now();
    sf_close(f);
    state.ResumeTiming();
    load += t1 - t0;
    open += t3 - t2;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = std::chrono::duration<double, std::milli>(load).count() / n;
  state.counters["sf_open_ms"] = std::chrono::duration<double, std::milli>(open).count() / n;
  state.counters["of_sf_open"] = std::chrono::duration<double>(load).count() /
                                 std::chrono::duration<double>(open).count();
}
BENCHMARK(BM_LoadFlacImage20Minutes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kesp::drive

BENCHMARK_MAIN();
