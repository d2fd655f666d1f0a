// What one pass of the main loop costs the panel while a track plays:
// RefreshTrackDisplay with nothing changed but the spectrum frame (19 columns
// at x = 180 + 15 i, rows every 5 pixels), whose audio-status request goes
// through the CD layer to the drive engine in process; and the same once a
// second, when the seconds readout and the knob are redrawn as well. The
// loop runs about 18 passes a second, so either must stay far below the
// 55 ms of a PC tick.
#include <benchmark/benchmark.h>

#include "bench/playing_panel.h"
#include "controls/buttons.h"

namespace kesp {
namespace {

void BM_RefreshWithSpectrumFrame(benchmark::State& state) {
  PlayingPanel p;
  for (auto _ : state) {
    RefreshTrackDisplay(p.rig.panel, p.rig.disc.CurrentTrack, p.rig.disc.LastTrack, 0);
    benchmark::DoNotOptimize(p.rig.surface.pixels.data());
  }
  if (p.rig.spectrum.BarXFilled != 1) state.SkipWithError("no spectrum frame was drawn");
}
BENCHMARK(BM_RefreshWithSpectrumFrame)->Unit(benchmark::kMicrosecond);

void BM_RefreshWithNewSecondAndSpectrumFrame(benchmark::State& state) {
  PlayingPanel p;
  for (auto _ : state) {
    p.rig.trackDisplay.shownSec = -1;  // the seconds readout and the knob redraw
    RefreshTrackDisplay(p.rig.panel, p.rig.disc.CurrentTrack, p.rig.disc.LastTrack, 0);
    benchmark::DoNotOptimize(p.rig.surface.pixels.data());
  }
}
BENCHMARK(BM_RefreshWithNewSecondAndSpectrumFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kesp

BENCHMARK_MAIN();
