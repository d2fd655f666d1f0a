// The display in an SDL2 window: the 640×480 frame through the palette,
// integer-scaled and letterboxed, with the pointer drawn on top. Drawn
// through a GL renderer where a GPU draws GL, and otherwise straight into the
// window's own pixels (platform/sdl/gl_choice.h says how that is decided).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace kesp {

struct SdlDisplayOptions {
  // Presents at most once per display refresh. Benchmarks turn it off to
  // measure the cost of one present alone.
  bool limitToRefresh = true;
};

class SdlDisplay : public Display {
 public:
  explicit SdlDisplay(SdlDisplayOptions options = {});
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Opens the window titled "KESP" at the largest integer scale that fits the
  // usable screen, or at KESP_SCALE=N. False when there is no video device or
  // no window can be made. Opening an open display does nothing.
  bool Open() override;
  // Closes the window; closing a closed display does nothing.
  void Close() override;
  void SetEnabled(bool enabled) override;
  // Shows the frame if it differs from the one showing (or the window needs
  // redrawing); only the rectangle around what changed is composed, scaled
  // and sent to the window, so a frame in which only the spectrum bars moved
  // costs a fraction of a whole one at any scale. A changed frame waits for
  // the rest of the refresh interval when the previous changed frame was
  // shown less than one refresh ago, so that the newest frame is always shown
  // but never more often than the screen refreshes; the first frame and the
  // redraws of a window that lost its contents never wait. Until the first
  // frame the window shows nothing of its own.
  void Present(const uint8_t* pixels, const PaletteTable& palette, const PointerOverlay& pointer) override;
  void SetTitle(const std::string& title) override;
  // Asked at every present: true brings the window to the front (shown,
  // restored when minimised, raised). Empty: never.
  void SetRaiseRequests(std::function<bool()> asked) { raiseAsked_ = std::move(asked); }

  // Window pixel -> panel pixel through the scale and the letterbox. False
  // when the point is on the letterbox bars or no window is open; px and py
  // are then the nearest panel pixel.
  bool WindowToPanel(int wx, int wy, int& px, int& py) const;

  // Takes the window's own events (exposed, resized, restored): the frame is
  // shown again at the new size. Other events are ignored.
  void HandleWindowEvent(const SDL_Event& event);

  SDL_Window* window() const { return window_; }
  // True when the frame goes straight into the window's pixels rather than
  // through OpenGL, and why (for tests and benchmarks).
  bool drawsIntoWindow() const { return window_ != nullptr && renderer_ == nullptr; }
  const std::string& rendererReason() const { return rendererReason_; }
  uint32_t windowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  int scale() const { return scale_; }
  // Frames actually put on the screen.
  uint64_t presentCount() const { return presentCount_; }

 private:
  // Puts the frame on the screen: `changed` (null: nothing) is sent first,
  // and all of it goes again when the window needs redrawing. `paced`: a new
  // frame, held back to the refresh interval.
  void Show(const SDL_Rect* changed, bool paced);
  // The same, into the window's surface: only the scaled `changed` rectangle
  // is drawn and sent unless all of the window needs drawing.
  void ShowInWindow(const SDL_Rect* changed);
  // Makes the GL renderer and its texture; false (nothing made) where none
  // can be had, or where the GL that answers is a software rasteriser after
  // all and the user did not ask for GL by name (`byUser`).
  bool MakeGlRenderer(bool byUser);
  // The drawable size of the window in pixels.
  void OutputSize(int& w, int& h) const;
  SDL_Rect Destination() const;

  SdlDisplayOptions options_;
  SDL_Window* window_ = nullptr;
  std::string title_ = "KESP";  // the window's title, also before it opens
  std::function<bool()> raiseAsked_;
  SDL_Renderer* renderer_ = nullptr;  // null: the frame goes into the window's surface
  SDL_Texture* texture_ = nullptr;
  std::string rendererReason_;
  int scale_ = 1;
  bool enabled_ = true;
  bool haveFrame_ = false;   // frame_ holds a composed frame
  bool needsRedraw_ = false; // the window lost its contents
  uint64_t lastPresentTicks_ = 0;  // SDL performance counter at the last new frame
  uint64_t refreshTicks_ = 0;      // one display refresh in performance-counter units
  uint64_t presentCount_ = 0;
  std::vector<uint8_t> frame_;  // the frame showing (or to show), RGB
  // What frame_ was composed from: the colour numbers, palette and pointer.
  std::vector<uint8_t> shown_;
  PaletteTable shownPalette_{};
  PointerOverlay shownPointer_;
};

}  // namespace kesp
