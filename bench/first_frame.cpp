// Start-up time to the first frame a program shows in its window: starts the
// program and watches the X server (DISPLAY) for a window of the given title
// whose contents equal the reference, polling the window's pixels every
// millisecond. Prints the milliseconds from the start of the program.
//   first-frame TITLE REFERENCE.png|R,G,B PROGRAM [ARGS...]
// A PNG reference is compared outside the clock strip (x 550-623, y 0-20),
// where the time of day stands; R,G,B means a window of that one colour.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/png_write.h"

extern char** environ;

namespace {

Window FindByName(Display* x, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(x, w, &name) && name) {
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = FindByName(x, children[i], title);
  if (children) XFree(children);
  return found;
}

int Ignore(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: first-frame TITLE REFERENCE.png|R,G,B PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* title = argv[1];
  const std::string reference = argv[2];
  int w = 640, h = 480, r = 0, g = 0, b = 0;
  std::vector<uint8_t> expected;
  const bool solid = std::sscanf(reference.c_str(), "%d,%d,%d", &r, &g, &b) == 3;
  if (!solid && !kesp::ReadPng(reference, w, h, expected)) {
    std::fprintf(stderr, "first-frame: cannot read %s\n", reference.c_str());
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "first-frame: no X display\n");
    return 2;
  }
  XSetErrorHandler(Ignore);  // the window may go between the lookup and the read

  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  // The program's own output (kesp's terminal screens) is not the figure.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, argv[3], &quiet, nullptr, argv + 3, environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) {
    std::fprintf(stderr, "first-frame: cannot start %s\n", argv[3]);
    return 2;
  }
  const auto deadline = start + std::chrono::seconds(10);
  Window win = 0;
  long shownAt = -1;
  while (std::chrono::steady_clock::now() < deadline && shownAt < 0) {
    if (!win) win = FindByName(x, DefaultRootWindow(x), title);
    XImage* image = win ? XGetImage(x, win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap)
                        : nullptr;
    if (image) {
      bool same = true;
      for (int yy = 0; yy < h && same; ++yy) {
        for (int xx = 0; xx < w && same; ++xx) {
          if (!solid && xx >= 550 && xx <= 623 && yy <= 20) continue;
          const unsigned long p = XGetPixel(image, xx, yy);
          const int pr = static_cast<int>((p >> 16) & 255), pg = static_cast<int>((p >> 8) & 255),
                    pb = static_cast<int>(p & 255);
          const size_t at = (static_cast<size_t>(yy) * w + xx) * 3;
          same = solid ? (pr == r && pg == g && pb == b)
                       : (pr == expected[at] && pg == expected[at + 1] && pb == expected[at + 2]);
        }
      }
      XDestroyImage(image);
      if (same) {
        shownAt = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                      .count();
      }
    }
    if (shownAt < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  XCloseDisplay(x);
  if (shownAt < 0) {
    std::fprintf(stderr, "first-frame: %s never showed the reference\n", title);
    return 1;
  }
  std::printf("%ld\n", shownAt);
  return 0;
}
