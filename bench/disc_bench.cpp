// What the disc sources cost while a disc plays: the audio thread reads 75
// frames (one second) at a time in the service, so each benchmark reads one
// second of audio per iteration. The service's goal is well under 20 ms per
// second of audio (2 % of a core) with everything else it does.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "drive/disc.h"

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
  auto disc = MakeToneDisc({300, 300});
  ReadSeconds(state, *disc);
}
BENCHMARK(BM_ToneDiscOneSecond)->Unit(benchmark::kMillisecond);

// A FLAC image of ten minutes of noise-like samples (which compress poorly and
// so decode slowly), read as the play engine reads it. Reports the process's
// peak resident memory after the reads.
void BM_FlacImageOneSecond(benchmark::State& state) {
  std::string folder = std::filesystem::temp_directory_path() / "kesp-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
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
  std::string error;
  auto disc = LoadCueImage(folder + "/image.cue", error);
  if (!disc) {
    state.SkipWithError(error.c_str());
  } else {
    ReadSeconds(state, *disc);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  disc.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FlacImageOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kesp::drive

BENCHMARK_MAIN();
