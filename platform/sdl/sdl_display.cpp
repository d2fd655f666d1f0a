#include "platform/sdl/sdl_display.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/frame.h"
#include "platform/sdl/gl_choice.h"
#include "platform/stderr_muted.h"

namespace kesp {

namespace {

constexpr int kMaxScale = 16;
constexpr int kFallbackRefreshHz = 60;

// KESP_SCALE=N forces a scale of 1 to 16; anything else there is ignored.
int ForcedScale() {
  const char* text = std::getenv("KESP_SCALE");
  if (!text || !*text) return 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < 1 || v > kMaxScale) {
    std::fprintf(stderr, "kesp: KESP_SCALE=%s is not a scale from 1 to %d; ignored\n", text, kMaxScale);
    return 0;
  }
  return static_cast<int>(v);
}

// The largest integer scale at which the window, with room for its title
// bar and frame, fits the usable part of the screen.
int FittingScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  constexpr int kDecoration = 48;  // pixels, a generous title bar and frame
  const int s = std::min((usable.w - kDecoration / 2) / kScreenWidth, (usable.h - kDecoration) / kScreenHeight);
  return std::clamp(s, 1, kMaxScale);
}

// False for SDL's drivers without a screen ("offscreen", "dummy") unless
// SDL_VIDEODRIVER names one of them.
bool ShowsOnScreen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string_view name = driver;
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked != nullptr && name == asked;
}

// The smallest rectangle around everything added, corners included.
struct Span {
  int x1 = kScreenWidth, y1 = kScreenHeight, x2 = -1, y2 = -1;
  bool Empty() const { return x2 < 0; }
  void Add(int ax, int ay, int bx, int by) {
    x1 = std::min(x1, std::max(ax, 0));
    y1 = std::min(y1, std::max(ay, 0));
    x2 = std::max(x2, std::min(bx, kScreenWidth - 1));
    y2 = std::max(y2, std::min(by, kScreenHeight - 1));
  }
  // The 16×16 box where a visible pointer stands.
  void AddPointer(const PointerOverlay& p) {
    if (p.visible) Add(p.x - p.hotX, p.y - p.hotY, p.x - p.hotX + 15, p.y - p.hotY + 15);
  }
  bool MeetsPointer(const PointerOverlay& p) const {
    const int left = p.x - p.hotX, top = p.y - p.hotY;
    return !Empty() && left <= x2 && left + 15 >= x1 && top <= y2 && top + 15 >= y1;
  }
};

bool SamePointer(const PointerOverlay& a, const PointerOverlay& b) {
  if (!a.visible && !b.visible) return true;
  return a.visible == b.visible && a.x == b.x && a.y == b.y && a.hotX == b.hotX && a.hotY == b.hotY &&
         a.screenMask == b.screenMask && a.cursorMask == b.cursorMask;
}

// True for an OpenGL renderer whose pixels a software rasteriser draws
// (Mesa's llvmpipe or softpipe) although the display server offered direct
// rendering: a GPU without a Mesa driver. Asked of the GL context the
// renderer has just made current.
bool DrawnBySoftwareGl() {
  if (SDL_GL_GetCurrentContext() == nullptr) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get == nullptr) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = get(kGlRenderer);
  if (name == nullptr) return false;
  const std::string_view renderer = reinterpret_cast<const char*>(name);
  for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (renderer.find(software) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

SdlDisplay::SdlDisplay(SdlDisplayOptions options)
    : options_(options), frame_(kFrameBytes, 0), shown_(size_t{kScreenWidth} * kScreenHeight, 0) {}

SdlDisplay::~SdlDisplay() { Close(); }

bool SdlDisplay::Open() {
  if (window_) return true;
  // The display libraries print their own complaints while SDL probes for a
  // display (no Wayland socket, no X server); the caller says what matters.
  if (WithStderrMuted([] { return SDL_InitSubSystem(SDL_INIT_VIDEO); }) != 0) return false;
  if (!ShowsOnScreen()) {
    // SDL falls back to a driver that draws into memory when no display
    // answers; nobody would see that window. Only a caller that asks for such
    // a driver by name (tests, benchmarks) gets one.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  const int forced = ForcedScale();
  scale_ = forced ? forced : FittingScale();
  // Made without OpenGL, so that nothing of GL is loaded unless the choice
  // below asks for it (SDL then makes the window again with GL).
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale_,
                             kScreenHeight * scale_, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  const GlChoice choice = ChooseGl(window_);
  rendererReason_ = choice.why;
  if (choice.softwareGl || !MakeGlRenderer(choice.byUser)) {
    // The window's surface must be the X server's (shared-memory) image, not
    // a texture of some renderer SDL would make for it; a user's own setting
    // of this hint still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window_) == nullptr) {
      Close();
      return false;
    }
  }
  // The pointer is drawn into the frame from the mouse driver's shape.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_DisplayMode mode;
  const int hz = (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 && mode.refresh_rate > 0)
                     ? mode.refresh_rate
                     : kFallbackRefreshHz;
  refreshTicks_ = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(hz);
  haveFrame_ = false;
  needsRedraw_ = true;
  enabled_ = true;
  lastPresentTicks_ = 0;
  return true;
}

bool SdlDisplay::MakeGlRenderer(bool byUser) {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ && !byUser && DrawnBySoftwareGl()) {
    // The display server claimed direct rendering, but Mesa found no driver
    // for the GPU. LLVM stays loaded now; the window's surface still saves
    // its threads and the scaling.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    rendererReason_ += ", but GL is a software rasteriser";
  }
  if (renderer_) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
    if (!texture_) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  return renderer_ != nullptr;
}

void SdlDisplay::Close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  const bool wasOpen = window_ != nullptr;
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  haveFrame_ = false;
  if (wasOpen) {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

void SdlDisplay::SetEnabled(bool enabled) { enabled_ = enabled; }

void SdlDisplay::Present(const uint8_t* pixels, const PaletteTable& palette, const PointerOverlay& pointer) {
  if (window_ && raiseAsked_ && raiseAsked_()) {
    SDL_ShowWindow(window_);
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
  }
  // While the display is off the window keeps showing what it showed.
  if (!window_ || !enabled_) return;
  // The rectangle of the frame that differs from the one showing: the colour
  // numbers compared row by row (a 640-byte compare per row, where composing
  // the whole frame would cost about a millisecond), and both places of a
  // pointer that moved or changed its shape.
  Span changed;
  if (!haveFrame_ || palette != shownPalette_) {
    changed.Add(0, 0, kScreenWidth - 1, kScreenHeight - 1);
  } else {
    for (int y = 0; y < kScreenHeight; ++y) {
      const uint8_t* now = pixels + static_cast<size_t>(y) * kScreenWidth;
      const uint8_t* was = shown_.data() + static_cast<size_t>(y) * kScreenWidth;
      if (std::memcmp(now, was, kScreenWidth) == 0) continue;
      int first = 0, last = kScreenWidth - 1;
      while (now[first] == was[first]) ++first;
      while (now[last] == was[last]) --last;
      changed.Add(first, y, last, y);
    }
    if (!SamePointer(pointer, shownPointer_)) {
      changed.AddPointer(shownPointer_);
      changed.AddPointer(pointer);
    }
  }
  if (changed.Empty()) {
    if (needsRedraw_) Show(nullptr, false);
    return;
  }
  // The pointer is drawn over composed pixels (AND and XOR): where it
  // overlaps the rectangle, all of it is composed again, so that none of its
  // pixels is drawn twice.
  if (pointer.visible && changed.MeetsPointer(pointer)) changed.AddPointer(pointer);

  std::array<std::array<uint8_t, 3>, 16> rgb;
  for (size_t i = 0; i < 16; ++i) {
    for (size_t k = 0; k < 3; ++k) rgb[i][k] = ScaleComponent(palette[i][k] & 63);
  }
  for (int y = changed.y1; y <= changed.y2; ++y) {
    const size_t row = static_cast<size_t>(y) * kScreenWidth;
    std::memcpy(shown_.data() + row, pixels + row, kScreenWidth);
    uint8_t* out = frame_.data() + (row + changed.x1) * 3;
    for (int x = changed.x1; x <= changed.x2; ++x, out += 3) {
      const auto& c = rgb[pixels[row + x] & 15];
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
    }
  }
  DrawPointer(pointer, frame_);
  shownPalette_ = palette;
  shownPointer_ = pointer;
  haveFrame_ = true;
  const SDL_Rect rect{changed.x1, changed.y1, changed.x2 - changed.x1 + 1, changed.y2 - changed.y1 + 1};
  Show(&rect, true);
}

void SdlDisplay::Show(const SDL_Rect* changed, bool paced) {
  // Before the first frame there is nothing to show: the window is left as
  // the window system made it, rather than given a black frame that would
  // hold the first real one back by a refresh.
  if (!window_ || !haveFrame_) return;
  if (paced && options_.limitToRefresh && lastPresentTicks_ != 0) {
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t due = lastPresentTicks_ + refreshTicks_;
    if (now < due) {
      const uint64_t ms = (due - now) * 1000 / SDL_GetPerformanceFrequency();
      if (ms > 0) SDL_Delay(static_cast<uint32_t>(ms));
    }
  }
  if (renderer_ == nullptr) {
    ShowInWindow(changed);
  } else {
    // Only the rectangle that changed goes to the texture; the rest of it
    // still holds the frame showing. The GPU scales and the whole window is
    // swapped, which costs the program next to nothing.
    if (changed != nullptr) {
      const size_t at = (static_cast<size_t>(changed->y) * kScreenWidth + changed->x) * 3;
      SDL_UpdateTexture(texture_, changed, frame_.data() + at, kScreenWidth * 3);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dest = Destination();
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }
  if (paced) lastPresentTicks_ = SDL_GetPerformanceCounter();
  needsRedraw_ = false;
  ++presentCount_;
}

void SdlDisplay::ShowInWindow(const SDL_Rect* changed) {
  // After a resize SDL makes the surface anew at the new size.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const SDL_Rect dest = Destination();
  const int s = dest.w / kScreenWidth;
  // A window smaller than the panel, or one that lost its contents, is drawn
  // whole: bars and all of the frame.
  const bool whole = needsRedraw_ || s < 1 || dest.w != kScreenWidth * s || dest.h != kScreenHeight * s;
  SDL_Rect from{0, 0, kScreenWidth, kScreenHeight};
  if (!whole) {
    if (changed == nullptr) return;
    from = *changed;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // Black bars where the frame does not cover the window.
  if (whole && (dest.x > 0 || dest.y > 0 || dest.w < surface->w || dest.h < surface->h)) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  const SDL_PixelFormat* f = surface->format;
  // A 32-bit surface with whole bytes per component (the X server's usual
  // one) takes the colour by shifts; any other through SDL's mapping.
  const bool direct = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
  auto map = [&](const uint8_t* rgb) -> uint32_t {
    if (direct) {
      return (uint32_t{rgb[0]} << f->Rshift) | (uint32_t{rgb[1]} << f->Gshift) | (uint32_t{rgb[2]} << f->Bshift);
    }
    return SDL_MapRGB(f, rgb[0], rgb[1], rgb[2]);
  };
  auto put = [&](uint8_t* at, uint32_t value) {
    switch (f->BytesPerPixel) {
      case 4: std::memcpy(at, &value, 4); break;
      case 2: {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(at, &v, 2);
        break;
      }
      case 3: {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
        at[0] = b[0];
        at[1] = b[1];
        at[2] = b[2];
        break;
      }
      default: *at = static_cast<uint8_t>(value); break;
    }
  };
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const int bpp = f->BytesPerPixel;
  SDL_Rect sent;
  if (s >= 1) {
    // Each panel row is scaled once into its first window row and copied to
    // the other s - 1.
    const size_t rowBytes = static_cast<size_t>(from.w) * s * bpp;
    for (int y = from.y; y < from.y + from.h; ++y) {
      uint8_t* first = base + static_cast<size_t>(dest.y + y * s) * surface->pitch +
                       static_cast<size_t>(dest.x + from.x * s) * bpp;
      const uint8_t* in = frame_.data() + (static_cast<size_t>(y) * kScreenWidth + from.x) * 3;
      if (direct) {
        // Surfaces' rows are 4-byte aligned, and so is every pixel of this one.
        auto* out = reinterpret_cast<uint32_t*>(first);
        for (int x = 0; x < from.w; ++x, in += 3) {
          const uint32_t v = map(in);
          for (int k = 0; k < s; ++k) *out++ = v;
        }
      } else {
        uint8_t* out = first;
        for (int x = 0; x < from.w; ++x, in += 3) {
          const uint32_t v = map(in);
          for (int k = 0; k < s; ++k, out += bpp) put(out, v);
        }
      }
      for (int k = 1; k < s; ++k) std::memcpy(first + static_cast<size_t>(k) * surface->pitch, first, rowBytes);
    }
    sent = SDL_Rect{dest.x + from.x * s, dest.y + from.y * s, from.w * s, from.h * s};
  } else {
    // Shrunk: every window pixel takes the panel pixel it falls on.
    for (int y = 0; y < dest.h; ++y) {
      const int py = y * kScreenHeight / dest.h;
      uint8_t* out = base + static_cast<size_t>(dest.y + y) * surface->pitch + static_cast<size_t>(dest.x) * bpp;
      for (int x = 0; x < dest.w; ++x, out += bpp) {
        const int px = x * kScreenWidth / dest.w;
        put(out, map(frame_.data() + (static_cast<size_t>(py) * kScreenWidth + px) * 3));
      }
    }
    sent = dest;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &sent, 1);
  }
}

void SdlDisplay::OutputSize(int& w, int& h) const {
  w = kScreenWidth;
  h = kScreenHeight;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  } else if (window_) {
    SDL_GetWindowSizeInPixels(window_, &w, &h);
  }
}

SDL_Rect SdlDisplay::Destination() const {
  int w = kScreenWidth, h = kScreenHeight;
  OutputSize(w, h);
  // The largest whole scale that fits; a window smaller than the panel shows
  // it shrunk to fit rather than cut off.
  const int s = std::min(w / kScreenWidth, h / kScreenHeight);
  int dw, dh;
  if (s >= 1) {
    dw = kScreenWidth * s;
    dh = kScreenHeight * s;
  } else if (w * kScreenHeight < h * kScreenWidth) {
    dw = std::max(w, 1);
    dh = std::max(dw * kScreenHeight / kScreenWidth, 1);
  } else {
    dh = std::max(h, 1);
    dw = std::max(dh * kScreenWidth / kScreenHeight, 1);
  }
  return SDL_Rect{(w - dw) / 2, (h - dh) / 2, dw, dh};
}

bool SdlDisplay::WindowToPanel(int wx, int wy, int& px, int& py) const {
  if (!window_) {
    px = std::clamp(wx, 0, kScreenWidth - 1);
    py = std::clamp(wy, 0, kScreenHeight - 1);
    return false;
  }
  // Mouse events come in window coordinates; the renderer may have more
  // pixels than that on a high-density screen.
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  OutputSize(ow, oh);
  const int64_t ox = int64_t{wx} * ow / std::max(ww, 1);
  const int64_t oy = int64_t{wy} * oh / std::max(wh, 1);
  const SDL_Rect d = Destination();
  const int64_t rx = ox - d.x, ry = oy - d.y;
  const bool inside = rx >= 0 && ry >= 0 && rx < d.w && ry < d.h;
  px = static_cast<int>(std::clamp<int64_t>(rx * kScreenWidth / d.w, 0, kScreenWidth - 1));
  py = static_cast<int>(std::clamp<int64_t>(ry * kScreenHeight / d.h, 0, kScreenHeight - 1));
  return inside;
}

void SdlDisplay::HandleWindowEvent(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT || !window_ || event.window.windowID != SDL_GetWindowID(window_)) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      // The window's contents are gone or the letterbox moved: show the
      // frame that was showing again, at the new size.
      needsRedraw_ = true;
      Show(nullptr, false);
      break;
    default:
      break;
  }
}

void SdlDisplay::SetTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
}

}  // namespace kesp
