// DrawFrontPanel alone, on a surface fresh from the mode switch, with the
// pictures loaded and a mouse driver present. Goal: under 2 ms, so that the
// panel stands complete at once when the window opens.
#include <benchmark/benchmark.h>

#include <memory>

#include "mouse/mouse.h"
#include "panel/artwork.h"
#include "panel/clock_face.h"
#include "panel/front_panel.h"
#include "panel/surface.h"
#include "platform/script/scripted_mouse.h"

namespace kesp {
namespace {

void BM_DrawFrontPanel(benchmark::State& state) {
  ArtworkCursor cursor;
  PanelImages images;
  if (!LoadPanelImages(cursor, images)) {
    state.SkipWithError("the built-in pictures did not load");
    return;
  }
  auto s = std::make_unique<Surface>();
  ScriptedMouse driver(true);
  Mouse mouse(&driver);
  for (auto _ : state) {
    state.PauseTiming();
    SetMode(*s, 12);
    LowerDisplayState lower;
    state.ResumeTiming();
    DrawFrontPanel(*s, mouse, cursor, images, lower);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawFrontPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kesp

BENCHMARK_MAIN();
