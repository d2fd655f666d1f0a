// Opens the real SDL window on a private Xvfb server, draws, and compares a
// screenshot of the window (ImageMagick's import) with the frame the surface
// composes to. Skipped only when Xvfb is not installed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "panel/draw_string.h"
#include "panel/surface.h"
#include "platform/frame.h"
#include "platform/script/png_write.h"
#include "platform/sdl/gl_choice.h"
#include "platform/sdl/sdl_display.h"
#include "tests/window/x11_window.h"

extern char** environ;

namespace kesp {
namespace {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Runs a program to its end; its exit status, or -1 when it could not start.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!OnPath("Xvfb")) return;
    // Xvfb picks a free display number itself and writes it to the pipe.
    // -noreset: a server that resets when its last client goes (a test's
    // window closed) stops listening for a moment, and a window opened just
    // then, as the next test or the next renderer does, finds no X server.
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                     "-noreset"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      xvfb_ = 0;
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 15000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
  }

  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
      xvfb_ = 0;
    }
  }

  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window is not tested";
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    ASSERT_TRUE(OnPath("import")) << "ImageMagick's import is needed to capture the window";
    dir_ = std::filesystem::temp_directory_path() / ("kesp-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    setenv("KESP_SCALE", "1", 1);
    ASSERT_EQ(SetMode(s, 12), DrawResult::Ok);
  }

  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Lets the window settle: its own events are handed to the display.
  void Settle(SdlDisplay& display) {
    for (int i = 0; i < 20; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) display.HandleWindowEvent(e);
      SDL_Delay(10);
    }
  }

  // The window's contents as import sees them.
  bool Shot(SdlDisplay& display, int& w, int& h, std::vector<uint8_t>& rgb) {
    const std::string path = (dir_ / "shot.png").string();
    const unsigned long id = X11WindowOf(display.window());
    if (id == 0) return false;
    if (RunProgram({"import", "-window", std::to_string(id), path}) != 0) return false;
    return ReadPng(path, w, h, rgb);
  }

  // Takes screenshots until one shows `expected` at `scale` with its top-left
  // at (ox, oy); the X server draws asynchronously, and a busy machine may
  // take its time, so only a hung run (a minute) gives up.
  ::testing::AssertionResult ShowsFrame(SdlDisplay& display, const std::vector<uint8_t>& expected, int scale,
                                        int ox, int oy) {
    std::string why = "no screenshot";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      Settle(display);
      int w = 0, h = 0;
      std::vector<uint8_t> rgb;
      if (!Shot(display, w, h, rgb)) continue;
      if (w < ox + kScreenWidth * scale || h < oy + kScreenHeight * scale) {
        why = "screenshot of " + std::to_string(w) + "x" + std::to_string(h);
        continue;
      }
      size_t differing = 0;
      for (int y = 0; y < kScreenHeight * scale; ++y) {
        for (int x = 0; x < kScreenWidth * scale; ++x) {
          const uint8_t* a = &rgb[(static_cast<size_t>(oy + y) * w + ox + x) * 3];
          const uint8_t* b = &expected[(static_cast<size_t>(y / scale) * kScreenWidth + x / scale) * 3];
          differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
        }
      }
      if (differing == 0) return ::testing::AssertionSuccess();
      why = std::to_string(differing) + " pixels differ";
    }
    return ::testing::AssertionFailure() << why;
  }

  void DrawSomething(int variant) {
    SetPalette(s, 0, 42 * 65536 + 42 * 256 + 42);
    SetPalette(s, 15, 15423);
    FillBox(s, At(0, 0), At(639, 479), 11);
    DrawString(s, "bm20, 250 c3 u130 r600 c8 d130 l600");
    DrawArc(s, At(320, 300), 50 + variant * 10, 10, std::nullopt, std::nullopt, 0.4);
    for (int c = 0; c < 16; ++c) FillBox(s, At(20 + c * 30, 400), Step(25, 40), c);
    SetTextColour(s, 12);
    SetTextCursor(s, 29, 3);
    PrintText(s, "Q       P       S");
  }

  static inline pid_t xvfb_ = 0;
  static inline std::string display_;
  std::filesystem::path dir_;
  std::unique_ptr<Surface> owned_ = std::make_unique<Surface>();
  Surface& s = *owned_;
};

TEST_F(WindowTest, WindowShowsTheComposedFrameWithThePointer) {
  SdlDisplay display;
  ASSERT_TRUE(display.Open()) << SDL_GetError();
  EXPECT_EQ(display.scale(), 1);
  EXPECT_STREQ(SDL_GetWindowTitle(display.window()), "KESP");
  DrawSomething(0);
  PointerOverlay pointer;
  pointer.visible = true;
  pointer.x = 100;
  pointer.y = 100;
  pointer.hotX = 1;
  pointer.hotY = 1;
  for (int r = 0; r < 16; ++r) {
    pointer.screenMask[r] = static_cast<uint16_t>(0xFFFF >> (r + 1));  // a wedge cut to black
    pointer.cursorMask[r] = static_cast<uint16_t>(0x8000 >> r);        // and a white diagonal
  }
  PresentSurface(s, display, pointer);
  EXPECT_TRUE(ShowsFrame(display, ComposeFrame(s.pixels.data(), s.palette, pointer), 1, 0, 0));

  int px = -1, py = -1;
  EXPECT_TRUE(display.WindowToPanel(10, 20, px, py));
  EXPECT_EQ(px, 10);
  EXPECT_EQ(py, 20);
}

TEST_F(WindowTest, PresentsOnlyChangesAndNothingWhileBlanked) {
  SdlDisplay display;
  ASSERT_TRUE(display.Open()) << SDL_GetError();
  DrawSomething(0);
  PresentSurface(s, display, PointerOverlay{});
  const std::vector<uint8_t> first = ComposeFrame(s.pixels.data(), s.palette, PointerOverlay{});
  ASSERT_TRUE(ShowsFrame(display, first, 1, 0, 0));
  const uint64_t presented = display.presentCount();
  PresentSurface(s, display, PointerOverlay{});
  EXPECT_EQ(display.presentCount(), presented) << "an unchanged frame was presented again";

  SetDisplayEnabled(s, false);
  DrawSomething(3);
  PresentSurface(s, display, PointerOverlay{});
  EXPECT_EQ(display.presentCount(), presented);
  EXPECT_TRUE(ShowsFrame(display, first, 1, 0, 0));

  SetDisplayEnabled(s, true);
  PresentSurface(s, display, PointerOverlay{});
  EXPECT_GT(display.presentCount(), presented);
  EXPECT_TRUE(ShowsFrame(display, ComposeFrame(s.pixels.data(), s.palette, PointerOverlay{}), 1, 0, 0));
}

TEST_F(WindowTest, ResizedWindowIsIntegerScaledAndLetterboxed) {
  SdlDisplay display;
  ASSERT_TRUE(display.Open()) << SDL_GetError();
  DrawSomething(1);
  PresentSurface(s, display, PointerOverlay{});
  // At the screen's top-left corner, so that the whole window is on the screen.
  SDL_SetWindowPosition(display.window(), 0, 0);
  SDL_SetWindowSize(display.window(), 1280, 1010);
  Settle(display);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(display.window(), &ww, &wh);
  ASSERT_EQ(ww, 1280);
  ASSERT_EQ(wh, 1010);
  // Scale 2 (1280×960), centred: bars of 25 pixels above and below.
  EXPECT_TRUE(ShowsFrame(display, ComposeFrame(s.pixels.data(), s.palette, PointerOverlay{}), 2, 0, 25));
  int px = -1, py = -1;
  EXPECT_TRUE(display.WindowToPanel(0, 25, px, py));
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
  EXPECT_TRUE(display.WindowToPanel(2 * 300 + 1, 25 + 2 * 200 + 1, px, py));
  EXPECT_EQ(px, 300);
  EXPECT_EQ(py, 200);
  EXPECT_FALSE(display.WindowToPanel(500, 24, px, py));
  EXPECT_EQ(py, 0);
  EXPECT_FALSE(display.WindowToPanel(1279, 1009, px, py));
  EXPECT_EQ(px, 639);
  EXPECT_EQ(py, 479);

  // A window smaller than the panel shows all of it, shrunk, rather than a part.
  // The display takes the new size once the X server's answer to the resize
  // has come: until then (or a hung run) the window's events are handed on.
  SDL_SetWindowSize(display.window(), 320, 400);
  const auto resized = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    Settle(display);
  } while (!(display.WindowToPanel(160, 200, px, py) && px == 320) && std::chrono::steady_clock::now() < resized);
  // Half size, 320×240, with bars of 80 pixels above and below.
  EXPECT_TRUE(display.WindowToPanel(0, 80, px, py));
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
  EXPECT_TRUE(display.WindowToPanel(160, 200, px, py));
  EXPECT_EQ(px, 320);
  EXPECT_EQ(py, 240);
  EXPECT_FALSE(display.WindowToPanel(10, 79, px, py));
}

// The libraries of OpenGL this process has mapped (Mesa's GL, EGL, its
// drivers and LLVM), one name per line; empty when none.
std::string GlLibrariesMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  for (std::string line; std::getline(maps, line);) {
    for (const char* name : {"libGL", "libEGL", "_dri.so", "libgallium", "libLLVM"}) {
      if (line.find(name) != std::string::npos && found.find(line.substr(line.rfind('/') + 1)) == std::string::npos) {
        found += line.substr(line.rfind('/') + 1) + "\n";
      }
    }
  }
  return found;
}

// Sets an environment variable for the life of the object ("" unsets it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* was = std::getenv(name)) saved_ = was;
    had_ = std::getenv(name) != nullptr;
    if (*value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, saved_.c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(WindowTest, UnderXvfbTheFrameGoesIntoTheWindowWithoutLoadingGl) {
  // Xvfb offers no direct rendering: GL there would be Mesa's llvmpipe.
  const std::string before = GlLibrariesMapped();
  SdlDisplay display;
  ASSERT_TRUE(display.Open()) << SDL_GetError();
  EXPECT_TRUE(display.drawsIntoWindow()) << display.rendererReason();
  DrawSomething(2);
  PresentSurface(s, display, PointerOverlay{});
  EXPECT_TRUE(ShowsFrame(display, ComposeFrame(s.pixels.data(), s.palette, PointerOverlay{}), 1, 0, 0));
  if (before.empty()) {
    EXPECT_EQ(GlLibrariesMapped(), "") << "OpenGL was loaded to show the frame";
  }
}

TEST_F(WindowTest, NothingIsPresentedBeforeTheFirstFrame) {
  SdlDisplay display;
  ASSERT_TRUE(display.Open()) << SDL_GetError();
  // The window is mapped and exposed meanwhile; it gets no frame of its own.
  Settle(display);
  EXPECT_EQ(display.presentCount(), 0u);
  DrawSomething(0);
  PresentSurface(s, display, PointerOverlay{});
  EXPECT_EQ(display.presentCount(), 1u);
  EXPECT_TRUE(ShowsFrame(display, ComposeFrame(s.pixels.data(), s.palette, PointerOverlay{}), 1, 0, 0));
}

// Frames that change in small parts (a box, the pointer moving over it, a
// palette entry) at scale 2, drawn straight into the window and through GL:
// after each the window shows exactly the whole composed frame.
// Built with AddressSanitizer, whose leak traces take the slow unwinder,
// the GL renderer cannot run here: Mesa's llvmpipe registers the unwind
// tables of the code it compiles with libgcc, libgcc allocates while it holds
// its unwinder's lock, and the sanitizer's trace of that allocation asks the
// same lock again, so the process stops for ever. Only that renderer is left
// out of the sanitized build; the window's own drawing is still tested there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlRendererRuns = false;
#else
constexpr bool kGlRendererRuns = true;
#endif

TEST_F(WindowTest, FramesChangedInPartsShowWholeAtScaleTwo) {
  for (const char* renderer : {"", "opengl"}) {
    if (*renderer != '\0' && !kGlRendererRuns) {
      std::cout << "[ SKIPPED ] SDL_RENDER_DRIVER=" << renderer << ": not under AddressSanitizer (see above)\n";
      continue;
    }
    SCOPED_TRACE(std::string("SDL_RENDER_DRIVER=") + renderer);
    ScopedEnv scale("KESP_SCALE", "2");
    ScopedEnv driver("SDL_RENDER_DRIVER", renderer);
    SdlDisplay display;
    ASSERT_TRUE(display.Open()) << SDL_GetError();
    ASSERT_EQ(display.scale(), 2);
    EXPECT_EQ(display.drawsIntoWindow(), *renderer == '\0') << display.rendererReason();
    SDL_SetWindowPosition(display.window(), 0, 0);
    DrawSomething(0);
    PointerOverlay pointer;
    pointer.visible = true;
    pointer.x = 600;
    pointer.y = 20;
    for (int r = 0; r < 16; ++r) {
      pointer.screenMask[r] = 0x00FF;
      pointer.cursorMask[r] = static_cast<uint16_t>(0x8000 >> r);
    }
    PresentSurface(s, display, pointer);
    ASSERT_TRUE(ShowsFrame(display, ComposeFrame(s.pixels.data(), s.palette, pointer), 2, 0, 0));
    struct Step {
      const char* what;
      int box[4];  // a box in colour 14, or none when x1 < 0
      int px, py;  // where the pointer goes
      bool palette;
    };
    const Step steps[] = {
        {"a box near the right edge", {600, 10, 639, 30}, 600, 20, false},
        {"the pointer moves over the box", {-1, 0, 0, 0}, 610, 25, false},
        {"a box at the bottom-left corner", {0, 470, 3, 479}, 610, 25, false},
        {"the pointer half off the right edge", {-1, 0, 0, 0}, 632, 470, false},
        {"one palette entry", {-1, 0, 0, 0}, 632, 470, true},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.box[0] >= 0) FillBox(s, At(step.box[0], step.box[1]), At(step.box[2], step.box[3]), 14);
      if (step.palette) SetPalette(s, 14, 63);
      pointer.x = step.px;
      pointer.y = step.py;
      PresentSurface(s, display, pointer);
      EXPECT_TRUE(ShowsFrame(display, ComposeFrame(s.pixels.data(), s.palette, pointer), 2, 0, 0));
    }
  }
}

TEST_F(WindowTest, TheRendererIsChosenFromTheEnvironmentAndTheServer) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("choice", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  struct Case {
    const char* name;
    const char* value;
    bool softwareGl;
    bool byUser;
  };
  const Case cases[] = {
      {"SDL_RENDER_DRIVER", "software", true, true},
      {"SDL_RENDER_DRIVER", "opengl", false, true},
      {"LIBGL_ALWAYS_SOFTWARE", "1", true, false},
      {"LIBGL_ALWAYS_SOFTWARE", "0", true, false},  // Xvfb: no direct rendering either way
      {"GALLIUM_DRIVER", "llvmpipe", true, false},
      {"KESP_NOTHING", "", true, false},            // Xvfb has neither DRI3, DRI2 nor NV-GLX
  };
  ScopedEnv noRenderer("SDL_RENDER_DRIVER", "");
  ScopedEnv noMesa("LIBGL_ALWAYS_SOFTWARE", "");
  ScopedEnv noGallium("GALLIUM_DRIVER", "");
  for (const Case& c : cases) {
    ScopedEnv set(c.name, c.value);
    const GlChoice choice = ChooseGl(window);
    EXPECT_EQ(choice.softwareGl, c.softwareGl) << c.name << "=" << c.value << ": " << choice.why;
    EXPECT_EQ(choice.byUser, c.byUser) << c.name << "=" << c.value;
    EXPECT_FALSE(choice.why.empty());
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(WindowOpenTest, OpenFailsWithoutAVideoDevice) {
  // No X server at this address: opening must fail and say so, not crash.
  const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  setenv("DISPLAY", ":32000", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  SdlDisplay display;
  EXPECT_FALSE(display.Open());
  EXPECT_EQ(display.window(), nullptr);
  int px, py;
  EXPECT_FALSE(display.WindowToPanel(5, 5, px, py));
  if (saved.empty()) unsetenv("DISPLAY"); else setenv("DISPLAY", saved.c_str(), 1);
  if (driver.empty()) unsetenv("SDL_VIDEODRIVER"); else setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
}

}  // namespace
}  // namespace kesp
