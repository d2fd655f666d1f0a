// One drawn surface written as kesp-draw writes it (an indexed PNG, 4 bits a
// pixel) and as the window's frame is (RGB PNG, the pointer included).
// Goal: the indexed PNG in under half the RGB one's time; both report the
// file's size as the counter "bytes".
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "panel/draw_string.h"
#include "panel/surface.h"
#include "platform/frame.h"
#include "platform/script/png_write.h"

namespace kesp {
namespace {

// A busy picture: a background, criss-crossing lines, boxes and text rows,
// so that the encoder works on more than flat colour.
std::unique_ptr<Surface> Picture() {
  auto s = std::make_unique<Surface>();
  SetMode(*s, 12);
  FillBox(*s, At(0, 0), At(639, 479), 8);
  for (int i = 0; i < 300; ++i) {
    DrawLine(*s, At((i * 97) % 640, (i * 53) % 480), At((i * 211) % 640, (i * 151) % 480), i % 16);
  }
  for (int i = 0; i < 60; ++i) {
    const int x = (i * 89) % 600, y = (i * 61) % 440;
    FillBox(*s, At(x, y), At(x + i % 40, y + (i * 7) % 40), i % 16);
  }
  return s;
}

std::string BenchPath() { return "/tmp/kesp-bench-screenshot-" + std::to_string(getpid()) + ".png"; }

double FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

void BM_IndexedPng(benchmark::State& state) {
  auto s = Picture();
  const std::string path = BenchPath();
  for (auto _ : state) {
    if (!WriteIndexedPng(path, kSurfaceWidth, kSurfaceHeight, s->pixels, ShownColours(s->palette))) {
      state.SkipWithError("cannot write the PNG");
      break;
    }
  }
  state.counters["bytes"] = FileSize(path);
  std::remove(path.c_str());
}
BENCHMARK(BM_IndexedPng)->Unit(benchmark::kMillisecond);

void BM_RgbPng(benchmark::State& state) {
  auto s = Picture();
  const std::string path = BenchPath();
  for (auto _ : state) {
    const std::vector<uint8_t> rgb = ComposeFrame(s->pixels.data(), s->palette, PointerOverlay{});
    if (!WritePng(path, kSurfaceWidth, kSurfaceHeight, rgb)) {
      state.SkipWithError("cannot write the PNG");
      break;
    }
  }
  state.counters["bytes"] = FileSize(path);
  std::remove(path.c_str());
}
BENCHMARK(BM_RgbPng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kesp

BENCHMARK_MAIN();
