// kesp-icon: draws the launcher's icon with the panel's own drawing strings
// (the Play button's bevel and its play symbol) on the panel's palette, and
// writes it as PNG at 48, 128 and 256 pixels and as a scalable SVG of the
// same pixels. The committed icons in desktop/icons are its output; a test
// runs it again and compares.
//   kesp-icon OUTDIR
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "panel/draw_string.h"
#include "panel/surface.h"
#include "platform/frame.h"
#include "platform/script/png_write.h"

namespace {

using namespace kesp;

// The Play button as the panel draws it: a face of colour 7 inside the bevel
// (light top and left edges in colour 3, shadow in colour 8), and the play
// symbol in colour 5, filled.
constexpr const char* kBevel = "bm252,241 c3u22r45c8d22l45";
constexpr const char* kPlaySymbol = "bm278,230 c5h5d10e5";

// The icon's square around the button: 64 panel pixels from (243, 198), and
// the 48-pixel one inside it for the smallest size, drawn unscaled.
constexpr int kLargeX = 243, kLargeY = 198, kLargeSide = 64;
constexpr int kSmallX = 251, kSmallY = 206, kSmallSide = 48;

void DrawIcon(Surface& s) {
  SetMode(s, 12);
  // A black plate with a grey rim, so that the icon reads on light and dark
  // desktops alike and the bevel's shadow shows.
  FillBox(s, At(kLargeX, kLargeY), At(kLargeX + kLargeSide - 1, kLargeY + kLargeSide - 1), 0);
  DrawBox(s, At(kLargeX, kLargeY), At(kLargeX + kLargeSide - 1, kLargeY + kLargeSide - 1), 7);
  FillBox(s, At(252, 219), At(297, 241), 7);
  DrawString(s, kBevel);
  DrawString(s, kPlaySymbol);
  FloodFill(s, At(275, 230), 5, 5);
}

std::array<uint8_t, 3> Rgb(const Surface& s, int colour) {
  return {ScaleComponent(s.palette[colour][0] & 63), ScaleComponent(s.palette[colour][1] & 63),
          ScaleComponent(s.palette[colour][2] & 63)};
}

// The square at (x, y) of `side` pixels, each drawn `scale` × `scale`.
bool WriteSquare(const Surface& s, int x, int y, int side, int scale, const std::string& path) {
  const int n = side * scale;
  std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3);
  for (int py = 0; py < n; ++py)
    for (int px = 0; px < n; ++px) {
      const auto c = Rgb(s, s.Pixel(x + px / scale, y + py / scale));
      const size_t at = (static_cast<size_t>(py) * n + px) * 3;
      rgb[at] = c[0];
      rgb[at + 1] = c[1];
      rgb[at + 2] = c[2];
    }
  std::string error;
  if (!WritePng(path, n, n, rgb, &error)) {
    std::cerr << "kesp-icon: " << error << "\n";
    return false;
  }
  return true;
}

// The 64-pixel square as an SVG of one rectangle per run of a colour in a
// row: the same pixels at any size.
bool WriteSvg(const Surface& s, const std::string& path) {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 "
      << kLargeSide << ' ' << kLargeSide << "\" shape-rendering=\"crispEdges\">\n"
      << "<title>KESP</title>\n";
  for (int y = 0; y < kLargeSide; ++y) {
    int x = 0;
    while (x < kLargeSide) {
      const int colour = s.Pixel(kLargeX + x, kLargeY + y);
      int end = x + 1;
      while (end < kLargeSide && s.Pixel(kLargeX + end, kLargeY + y) == colour) ++end;
      const auto c = Rgb(s, colour);
      char fill[8];
      std::snprintf(fill, sizeof(fill), "#%02x%02x%02x", c[0], c[1], c[2]);
      svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
          << "\" height=\"1\" fill=\"" << fill << "\"/>\n";
      x = end;
    }
  }
  svg << "</svg>\n";
  std::ofstream out(path, std::ios::binary);
  out << svg.str();
  if (!out.flush()) {
    std::cerr << "kesp-icon: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kesp-icon OUTDIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  Surface surface;
  DrawIcon(surface);
  const bool ok = WriteSquare(surface, kSmallX, kSmallY, kSmallSide, 1, dir + "/kesp-48.png") &&
                  WriteSquare(surface, kLargeX, kLargeY, kLargeSide, 2, dir + "/kesp-128.png") &&
                  WriteSquare(surface, kLargeX, kLargeY, kLargeSide, 4, dir + "/kesp-256.png") &&
                  WriteSvg(surface, dir + "/kesp.svg");
  return ok ? 0 : 1;
}
