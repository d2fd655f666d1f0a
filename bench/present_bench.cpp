// What presenting costs the real window, under the X server that DISPLAY
// names (bench/desktop.sh runs it under its own Xvfb): a frame in which only
// the spectrum bars moved, as 18 times a second while a track plays; a frame
// in which nothing changed, as on every pass while stopped or paused; and a
// frame that changed everywhere (the palette), for comparison. Only the
// present is timed; the refresh that moves the bars is not.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/playing_panel.h"
#include "controls/buttons.h"
#include "platform/sdl/sdl_display.h"

namespace kesp {
namespace {

// The playing panel, offered once to the window. Without a display SDL draws
// offscreen, chosen before the window opens.
struct PresentedPanel {
  PresentedPanel() {
    opened = display.Open();
    pointer.visible = true;
    pointer.x = 330;
    pointer.y = 260;
    pointer.screenMask.fill(0x3FFF);
    pointer.cursorMask.fill(0x4000);
    display.Present(rig.surface.pixels.data(), rig.surface.palette, pointer);
  }
  static bool ChooseDriver() {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return true;
  }
  bool chosen = ChooseDriver();
  PlayingPanel playing;
  testing::PanelRig& rig = playing.rig;
  drive::EngineMultiplex& mux = playing.mux;
  SdlDisplay display{SdlDisplayOptions{false}};
  PointerOverlay pointer;
  bool opened = false;
};

void BM_PresentBarsOnly(benchmark::State& state) {
  PresentedPanel p;
  if (!p.opened) return state.SkipWithError("no window");
  uint64_t presented = p.display.presentCount();
  for (auto _ : state) {
    state.PauseTiming();
    // A little play between passes, so that the bars move.
    p.mux.AdvanceSeconds(0.055);
    RefreshTrackDisplay(p.rig.panel, p.rig.disc.CurrentTrack, p.rig.disc.LastTrack, 0);
    state.ResumeTiming();
    p.display.Present(p.rig.surface.pixels.data(), p.rig.surface.palette, p.pointer);
  }
  presented = p.display.presentCount() - presented;
  state.counters["presented"] = benchmark::Counter(static_cast<double>(presented) / state.iterations());
}
BENCHMARK(BM_PresentBarsOnly)->Unit(benchmark::kMicrosecond);

void BM_PresentUnchanged(benchmark::State& state) {
  PresentedPanel p;
  if (!p.opened) return state.SkipWithError("no window");
  for (auto _ : state) p.display.Present(p.rig.surface.pixels.data(), p.rig.surface.palette, p.pointer);
}
BENCHMARK(BM_PresentUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PresentWholeFrame(benchmark::State& state) {
  PresentedPanel p;
  if (!p.opened) return state.SkipWithError("no window");
  int flip = 0;
  for (auto _ : state) {
    p.rig.surface.palette[0][0] = static_cast<uint8_t>(flip ^= 1);
    p.display.Present(p.rig.surface.pixels.data(), p.rig.surface.palette, p.pointer);
  }
}
BENCHMARK(BM_PresentWholeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kesp

BENCHMARK_MAIN();
