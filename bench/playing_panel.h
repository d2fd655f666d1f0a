// A panel as the main loop leaves it a moment into a track: the panel's
// background, the disc's keypad, the bar grid and one refresh, on a tone disc
// of 600 and 300 seconds played by the drive engine in process. Shared by
// the benchmarks of one pass and of one present.
#pragma once

#include "controls/buttons.h"
#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "tests/controls/panel_rig.h"

namespace kesp {

struct PlayingPanel {
  PlayingPanel() {
    rig.DrawPanelBackground();
    rig.cd.CdInit();
    rig.disc.BuildTrackTable(rig.cd);
    ShowBarGrid(rig.surface, rig.mouse, rig.lower);
    rig.cd.CdPlay(1, 30, -1);
    mux.AdvanceSeconds(0.5);
    rig.disc.ReadPosition(rig.cd);
    RefreshTrackDisplay(rig.panel, rig.disc.CurrentTrack, rig.disc.LastTrack, 1);
  }
  drive::DriveEngine engine{drive::MakeToneDisc({600, 300}).value()};
  drive::EngineMultiplex mux{engine};
  testing::PanelRig rig{mux};
};

}  // namespace kesp
