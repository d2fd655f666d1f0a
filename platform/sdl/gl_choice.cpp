/*
 * Predicts whether OpenGL would be drawn in software, without making a GL context. ChooseGl takes
 * the first answer it gets: the renderer hint, then Mesa's environment variables, then the window
 * system, which is judged by extensions on X11 and by render nodes on Wayland. Where the window
 * system tells nothing, GL is presumed to have a GPU.
 */
#include "platform/sdl/gl_choice.h"

#include <SDL_syswm.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kesp {

namespace {

// An environment variable as text, "" when unset.
std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string_view(v) : std::string_view();
}

bool MesaToldSoftware() {
  const std::string_view always = Env("LIBGL_ALWAYS_SOFTWARE");
  // Set to anything but exactly "0" or "false" counts as yes.
  if (!always.empty() && always != "0" && always != "false") return true;
  const std::string_view gallium = Env("GALLIUM_DRIVER");
  return gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swr";
}

#if defined(SDL_VIDEO_DRIVER_X11)
// One round trip for the server's list of extensions.
bool XServerRendersDirectly(Display* x) {
  int count = 0;
  char** names = XListExtensions(x, &count);
  if (names == nullptr) return false;
  bool direct = false;
  for (int i = 0; i < count && !direct; ++i) {
    const std::string_view name = names[i];
    // Each name points into the list, so only the bool outlives the call that frees it.
    direct = name == "DRI3" || name == "DRI2" || name == "NV-GLX";
  }
  XFreeExtensionList(names);
  return direct;
}
#endif

// A DRM render node (/dev/dri/renderD*) this user may open for reading and
// writing.
bool HaveRenderNode() {
  DIR* dir = opendir("/dev/dri");
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    // Seven is the length of "renderD": "renderD128" passes, "card0" does not.
    if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
    const std::string path = std::string("/dev/dri/") + entry->d_name;
    // A node the user may not open is passed over and the next one tried.
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

GlChoice ChooseGl(SDL_Window* window) {
  const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const std::string_view asked = hint != nullptr ? hint : "";
  // A named renderer ends the search even when it is not "software"; byUser is then true, and the
  // caller skips its own check for a software rasteriser.
  if (!asked.empty()) return {asked == "software", true, "SDL_RENDER_DRIVER=" + std::string(asked)};
  if (MesaToldSoftware()) return {true, false, "Mesa is told to rasterise in software"};
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know its layout, so it must be filled in before the
  // call.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info)) return {false, false, "no window system information"};
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      if (XServerRendersDirectly(info.info.x11.display)) return {false, false, "the X server renders directly"};
      return {true, false, "the X server has no direct rendering (no DRI3, DRI2 or NV-GLX)"};
#endif
    case SDL_SYSWM_WAYLAND:
      if (HaveRenderNode()) return {false, false, "a DRM render node"};
      return {true, false, "no DRM render node"};
    default:
      return {false, false, "a window system taken to have a GPU"};
  }
}

}  // namespace kesp
