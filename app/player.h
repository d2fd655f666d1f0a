// Everything the panel's loops work on, in one record: the platform, the CD
// layer and the disc table, the surface and the mouse, the timer event and
// the tones, the panel's controls and the player's own variables. RunKesp
// owns one instance for the run; a test builds a fresh one.
#pragma once

#include <memory>
#include <string>

#include "app/player_state.h"
#include "app/start_up.h"
#include "app/text_pages.h"
#include "app/text_screen.h"
#include "app/window_title.h"
#include "cd/audio.h"
#include "cd/disc_table.h"
#include "controls/panel_context.h"
#include "mouse/mouse.h"
#include "panel/artwork.h"
#include "panel/clock_face.h"
#include "panel/level_bars.h"
#include "panel/surface.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "platform/tones.h"

namespace kesp {

struct Player {
  explicit Player(Platform& platform);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  Platform& platform;
  TextScreen screen;
  TextPages pages;
  CdAudio cd;
  DiscTable disc;
  StartUpState startUp;
  // 300 KB of pixels: kept off the stack.
  std::unique_ptr<Surface> surfaceStore = std::make_unique<Surface>();
  Surface& surface = *surfaceStore;
  Mouse mouse;
  TimerEvent timer;
  Tones tones;
  RandomState random;
  LowerDisplayState lower;
  ArtworkCursor artwork;
  PanelImages images;
  TrackDisplayState trackDisplay;
  SpectrumState spectrum;
  PlayerState state;
  WindowTitleState windowTitle;
  PanelContext panel{surface, mouse,  cd,     disc,        platform.keyboard, platform.pump,
                     platform.clock, timer, random, lower, trackDisplay,      spectrum};

  // Shows the frame as it now stands (the surface through its palette, the
  // pointer on top); the display shows only what changed.
  void Present();
  // The end of a pass that found nothing to do: waits for the next PC tick or
  // input, the frame presented first (the pump's wait does that).
  void Rest();
  // The top of every pass of every loop: a delivery point for the timer
  // event. True when the user asked the program to end (window closed,
  // SIGINT, SIGTERM) and the loop is to quit.
  bool TopOfPass();
  // The window's title follows the track that plays (see WindowTitle);
  // the drive service is asked for texts only when the track or disc changed.
  void FollowWindowTitle();
};

}  // namespace kesp
