// A panel as the main loop leaves it a moment into a track: the panel's
// background, the disc's keypad, the bar grid and one refresh, on a tone disc
// of 600 and 300 seconds played by the drive engine in process. Shared by
// the benchmarks of one pass and of one present.
#pragma once

#include <cstdlib>

#include "controls/buttons.h"
#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "tests/controls/panel_rig.h"

namespace kesp {

struct PlayingPanel {
  PlayingPanel() {
    rig.DrawPanelBackground();
    // A panel that does not play measures nothing: give up at once.
    if (rig.cd.CdInit() != 0) std::abort();
    rig.disc.BuildTrackTable(rig.cd);
    ShowBarGrid(rig.surface, rig.mouse, rig.lower);
    if (rig.cd.CdPlay(1, 30, -1) != 0) std::abort();
    mux.AdvanceSeconds(0.5);
    rig.disc.ReadPosition(rig.cd);
    RefreshTrackDisplay(rig.panel, rig.disc.CurrentTrack, rig.disc.LastTrack, 1);
  }
  drive::DriveEngine engine{drive::MakeToneDisc({600, 300}).value()};
  drive::EngineMultiplex mux{engine};
  testing::PanelRig rig{mux};
};

}  // namespace kesp
