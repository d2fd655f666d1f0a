// kesp-icon: draws the launcher's icon with the panel's own artwork (the
// logo's eighth note, green over its dark green shadow, as the panel draws it
// beside the lower display) on a black plate, and writes it as PNG at 48, 128
// and 256 pixels and as a scalable SVG of the same pixels. The committed icons
// in desktop/icons are its output; a test runs it again and compares.
//   kesp-icon OUTDIR
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "panel/draw_string.h"
#include "panel/front_panel.h"
#include "panel/surface.h"
#include "platform/frame.h"
#include "platform/script/png_write.h"

namespace {

using namespace kesp;

// The icon's square: 144 panel pixels around the logo's first figure, which
// the panel draws from (57, 290) with its shadow from (64, 295).
constexpr int kLargeX = 0, kLargeY = 278, kLargeSide = 144;

void DrawIcon(Surface& s) {
  SetMode(s, 12);
  // Black with a grey rim, so that the icon reads on light and dark desktops.
  FillBox(s, At(kLargeX, kLargeY), At(kLargeX + kLargeSide - 1, kLargeY + kLargeSide - 1), 0);
  DrawBox(s, At(kLargeX, kLargeY), At(kLargeX + kLargeSide - 1, kLargeY + kLargeSide - 1), 8);
  // Both figures, as the panel draws them; only the first is inside the square.
  DrawLogoFigure(s, 64, 295, 527, 295, 2);
  DrawLogoFigure(s, 57, 290, 522, 290, 10);
}

std::array<uint8_t, 3> Rgb(const Surface& s, int colour) {
  return {ScaleComponent(s.palette[colour][0] & 63), ScaleComponent(s.palette[colour][1] & 63),
          ScaleComponent(s.palette[colour][2] & 63)};
}

// The square of kLargeSide pixels at (kLargeX, kLargeY) as an icon of `n`
// pixels: each icon pixel is the average of the panel pixels it covers
// (whole pixels and their fractions), so that sizes other than multiples of
// the square stay even.
bool WriteSquare(const Surface& s, int n, const std::string& path) {
  std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3);
  const double step = static_cast<double>(kLargeSide) / n;
  for (int py = 0; py < n; ++py)
    for (int px = 0; px < n; ++px) {
      double sum[3] = {0, 0, 0};
      double area = 0;
      for (int sy = static_cast<int>(py * step); sy < kLargeSide && sy < (py + 1) * step; ++sy) {
        const double h = std::min<double>(sy + 1, (py + 1) * step) - std::max<double>(sy, py * step);
        for (int sx = static_cast<int>(px * step); sx < kLargeSide && sx < (px + 1) * step; ++sx) {
          const double w = std::min<double>(sx + 1, (px + 1) * step) - std::max<double>(sx, px * step);
          const auto c = Rgb(s, s.Pixel(kLargeX + sx, kLargeY + sy));
          for (int k = 0; k < 3; ++k) sum[k] += c[k] * w * h;
          area += w * h;
        }
      }
      const size_t at = (static_cast<size_t>(py) * n + px) * 3;
      for (int k = 0; k < 3; ++k) rgb[at + k] = static_cast<uint8_t>(sum[k] / area + 0.5);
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
  const bool ok = WriteSquare(surface, 48, dir + "/kesp-48.png") &&
                  WriteSquare(surface, 128, dir + "/kesp-128.png") &&
                  WriteSquare(surface, 256, dir + "/kesp-256.png") &&
                  WriteSvg(surface, dir + "/kesp.svg");
  return ok ? 0 : 1;
}
