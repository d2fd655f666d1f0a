// The surface's primitives at the sizes the panel draws them. Goals: a
// spectrum frame under 50 µs; a full-surface FillBox within 3 × a plain
// memset of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "panel/draw_string.h"
#include "panel/surface.h"
#include "platform/sdl/sdl_display.h"

namespace kesp {
namespace {

std::unique_ptr<Surface> FreshSurface() {
  auto s = std::make_unique<Surface>();
  SetMode(*s, 12);
  return s;
}

// The most a spectrum frame draws: all 19 × 18 dashes of the bar grid, at the
// grid's own places (columns at 180 + 15 i, rows every 5 pixels from 295).
// The whole step, with the audio-status request it makes, is bench_controls'.
void BM_SpectrumDashesOfAFullFrame(benchmark::State& state) {
  auto s = FreshSurface();
  int frame = 0;
  for (auto _ : state) {
    for (int bar = 0; bar < 19; ++bar) {
      const int x = 180 + bar * 15;
      for (int dash = 0; dash < 18; ++dash) {
        const int y = 295 + dash * 5;
        DrawLine(*s, At(x, y), At(x + 7, y), (dash + frame) % 3 == 0 ? 11 : 3);
      }
    }
    ++frame;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SpectrumDashesOfAFullFrame);

void BM_FullSurfaceFillBox(benchmark::State& state) {
  auto s = FreshSurface();
  int c = 0;
  for (auto _ : state) {
    FillBox(*s, At(0, 0), At(639, 479), c = (c + 1) & 15);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSurfaceWidth * kSurfaceHeight);
}
BENCHMARK(BM_FullSurfaceFillBox);

// The yardstick for the fill: the same bytes set by memset.
void BM_FullSurfaceMemset(benchmark::State& state) {
  std::vector<uint8_t> bytes(kSurfaceWidth * kSurfaceHeight);
  int c = 0;
  for (auto _ : state) {
    std::memset(bytes.data(), c = (c + 1) & 15, bytes.size());
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSurfaceWidth * kSurfaceHeight);
}
BENCHMARK(BM_FullSurfaceMemset);

// The credit picture's size, put with XOR as the panel does.
void BM_PutBitmapXor236x22(benchmark::State& state) {
  auto s = FreshSurface();
  std::vector<uint8_t> colours(236 * 22);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = (i * 7 / 5) % 2;
  const std::vector<uint16_t> picture = MakePlanarBitmap(236, 22, colours);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PutBitmap(*s, At(195, 305), picture, BitmapAction::Xor));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutBitmapXor236x22);

// The cabinet's front face: about 600 × 130 pixels inside a border.
void BM_FloodFillCabinet(benchmark::State& state) {
  auto s = FreshSurface();
  DrawBox(*s, At(20, 120), At(620, 250), 8);
  int c = 0;
  for (auto _ : state) {
    FloodFill(*s, At(320, 180), (c ^= 1) ? 7 : 9, 8);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloodFillCabinet);

// A logo-like string of 60 characters with a turn before every stroke.
void BM_TurnedDrawingString60(benchmark::State& state) {
  auto s = FreshSurface();
  const std::string text = "bm300,300c10ta27u20ta63r15ta101u12ta200l9ta317d14ta0tautadrl";
  if (text.size() != 60) state.SkipWithError("the string is not 60 characters");
  for (auto _ : state) {
    DrawString(*s, text);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TurnedDrawingString60);

// One changed frame through the SDL window binding (composition, upload,
// scaling and present), without the once-per-refresh limit. Where there is no
// X display, SDL's offscreen driver stands in.
void BM_PresentFrameThroughWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("KESP_SCALE", "1", 0);
  SdlDisplay display(SdlDisplayOptions{false});
  if (!display.Open()) {
    state.SkipWithError("no window could be opened");
    return;
  }
  auto s = FreshSurface();
  DrawBox(*s, At(20, 120), At(620, 250), 8);
  int c = 0;
  for (auto _ : state) {
    FillBox(*s, At(0, 0), At(7, 7), c = (c + 1) & 15);  // a change, so that the frame is shown
    PresentSurface(*s, display, PointerOverlay{});
  }
  display.Close();
}
BENCHMARK(BM_PresentFrameThroughWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kesp

BENCHMARK_MAIN();
