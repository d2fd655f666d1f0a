// Whether the panel's window is drawn through OpenGL or straight into the
// window's own pixels, decided before any GL library is loaded.
//
// Where OpenGL would be Mesa's software rasteriser (llvmpipe: Xvfb, Xvnc and
// the other remote desktops, virtual machines without 3D), a GL renderer
// costs about 70 MB of LLVM and a dozen threads to scale one small picture,
// and loading it is most of the window's start-up. Drawing into the window's
// surface does the same work in a few megabytes on the program's own thread.
// A GL context cannot be made to answer the question without loading that
// very library (and Mesa never unloads LLVM once it is in), so the choice is
// made from what the display server and the environment say:
//  - SDL_RENDER_DRIVER set: the user's choice ("software": the surface);
//  - LIBGL_ALWAYS_SOFTWARE or GALLIUM_DRIVER=llvmpipe|softpipe|swr: Mesa is
//    told to rasterise in software;
//  - an X server: GL is drawn by a GPU only through direct rendering, which
//    needs the server's DRI3 or DRI2 extension, or NVIDIA's own NV-GLX. A
//    server with none of them (Xvfb, Xvnc, xrdp, an Xorg on a framebuffer
//    without a GPU driver) can only give software GL;
//  - Wayland: a GPU is reached through a DRM render node; without one that
//    the user may open, EGL falls back to software.
// Anything else (kmsdrm and the like) is taken to have a GPU.
#pragma once

#include <SDL.h>

#include <string>

namespace kesp {

struct GlChoice {
  bool softwareGl = false;  // true: draw into the window's surface
  bool byUser = false;      // SDL_RENDER_DRIVER named the renderer: taken as it is
  std::string why;          // one phrase, for the benchmark's and the tests' output
};

// Asked of an open window (its display connection answers for X11).
GlChoice ChooseGl(SDL_Window* window);

}  // namespace kesp
