#include "panel/front_panel.h"

#include <array>
#include <string>
#include <string_view>

#include "panel/draw_string.h"
#include "panel/logo_strings.h"
#include "panel/numeral.h"
#include "panel/panel_parts.h"
#include "panel/places.h"

namespace kesp {

namespace {

constexpr int32_t Rgb(int red, int green, int blue) { return blue * 65536 + green * 256 + red; }

// The panel's own strings are well formed; each one draws in full.
void Draw(Surface& s, std::string_view text) { DrawString(s, text); }

void VerticalLine(Surface& s, int x, int colour) { DrawLine(s, At(x, 250), At(x, 261), colour); }

// Where the caption glyphs stand on the bottom bar: each pair follows its key
// letter (Q, P, S), the last pair stands before README.EXE.
constexpr std::array<int, 8> kGlyphX = {27, 45, 92, 109, 154, 171, 425, 442};

// The telephone number of the banner: (0555) 551 1023, a number no one has.
// Five two-digit fields, and the one digit between the third and the fourth
// that is drawn as a string of vertical strokes: a 1. That stroke stands
// only 5 pixels left of the fourth field, so the field begins with a 1, whose
// segments lie on the right of its cell: the gap after the stroke then parts
// the groups 551 and 1023.
constexpr std::array<int, 5> kPhoneFieldX = {280, 306, 340, 374, 401};
constexpr std::array<int, 5> kPhoneFieldValue = {5, 55, 55, 10, 23};
constexpr std::string_view kPhoneStrokeDigit = "bm368,351 d7 bd2 d7";

}  // namespace

void DrawLogoFigure(Surface& surface, int x1, int y1, int x2, int y2, int colour) {
  Draw(surface, "bm" + std::to_string(x1) + "," + std::to_string(y1) + " c" + std::to_string(colour));
  for (std::string_view part : kFirstFigureStrings) Draw(surface, part);
  FloodFill(surface, At(x1 + 3, y1 + 44), colour, colour);
  Draw(surface, "bm" + std::to_string(x2) + "," + std::to_string(y2));
  for (std::string_view part : kSecondFigureStrings) Draw(surface, part);
  FloodFill(surface, At(x2 + 15, y2 - 5), colour, colour);
  FloodFill(surface, At(x2 + 35, y2), colour, colour);
  // Sets the turn back to 0 for whatever is drawn next.
  Draw(surface, "tautadtaltar");
}

void DrawContactBanner(Surface& surface, Mouse& mouse, const PanelImages& images,
                       LowerDisplayState& lower) {
  if (lower.BannerShown == 1) return;
  lower.BannerShown = 1;
  lower.BarGridShown = 0;
  // The black ground also covers the yellow frame of the bar grid.
  SetViewport(surface, kLowerDisplay, 11, 11);
  // Pixels of value 1 come out in colour 10 (1 XOR 11) on the black ground.
  // The picture is built in and fits; one that did not would leave the ground
  // black, the banner's other parts standing.
  (void)PutBitmap(surface, At(195, 305), BitmapWords(images.PictureImage), BitmapAction::Xor);
  // A handset over a dial.
  Draw(surface, "bm220,345 c10 r25f10l8h5l20g5l8e10 bf8r11f10d10l32u10e10");
  DrawArc(surface, At(232, 363), 5, 10);
  Draw(surface, "bm280,346 c13 l5g2d22f2r5 bm326,346 r5f2d22g2l5");
  for (size_t i = 0; i < kPhoneFieldX.size(); ++i) {
    DrawNumeral(surface, mouse, 11, NumeralPlace{kPhoneFieldX[i], 350, 7, 9}, kPhoneFieldValue[i], 1);
  }
  // In the colour 10 the numerals leave.
  Draw(surface, kPhoneStrokeDigit);
  FillBox(surface, At(180, 295), At(453, 296), 10);
  FillBox(surface, At(180, 381), At(453, 382), 10);
  ResetViewport(surface);
}

void DrawFrontPanel(Surface& surface, Mouse& mouse, ArtworkCursor& cursor,
                    const PanelImages& images, LowerDisplayState& lower) {
  Surface& s = surface;

  // The glyphs' row words, for this drawing only. The built-in list has
  // all of them; a row missing from other data stays 0 and leaves the bar as
  // it is.
  std::array<uint16_t, 128> glyphRows{};
  cursor.RestoreTo(ArtworkList::GlyphRows);
  for (uint16_t& row : glyphRows) row = static_cast<uint16_t>(cursor.Read().value_or(0));
  SetDisplayEnabled(s, false);

  // The palette of the whole run.
  SetPalette(s, 11, Rgb(0, 0, 0));
  SetPalette(s, 15, Rgb(63, 60, 0));
  SetPalette(s, 0, Rgb(42, 42, 42));
  SetPalette(s, 3, Rgb(63, 63, 63));
  SetPalette(s, 1, Rgb(35, 35, 35));

  // Background and cabinet front.
  FillBox(s, At(0, 0), At(639, 479), 11);
  FillBox(s, At(20, 120), At(620, 250), 7);
  Draw(s, "bm20, 250 c3 u130 r600 c8 d130 l600");

  // The top face, filled inside a white outline that is then drawn over
  // in grey, so that the face shows no outline.
  DrawLine(s, At(20, 120), At(100, 50), 3);
  DrawLine(s, At(100, 50), At(540, 50), 3);
  DrawLine(s, At(540, 50), At(620, 120), 3);
  FloodFill(s, At(40, 110), 7, 3);
  DrawLine(s, At(20, 120), At(100, 50), 7);
  DrawLine(s, At(100, 50), At(540, 50), 7);
  DrawLine(s, At(540, 50), At(620, 120), 7);

  // Feet, each closed below by its arc.
  Draw(s, "bm50,256 c7 u5 r65 d5");
  DrawArc(s, At(84, 240), 50, 7, 4.0, 5.38, 0.4);
  FloodFill(s, At(55, 255), 7, 7);
  Draw(s, "bm510,256 c7 u5 r65 d5");
  DrawArc(s, At(544, 240), 50, 7, 4.0, 5.38, 0.4);
  FloodFill(s, At(515, 255), 7, 7);

  // Treads on both feet.
  for (int foot : {0, 460}) {
    for (int x = 50; x <= 60; x += 2) VerticalLine(s, x + foot, 11);
    for (int x = 63; x <= 85; x += 4) VerticalLine(s, x + foot, 8);
    for (int x = 86; x <= 106; x += 3) VerticalLine(s, x + foot, 11);
    for (int x = 106; x <= 115; x += 2) VerticalLine(s, x + foot, 11);
  }

  // Tray: a sunken frame, a raised one inside, and two slot grooves.
  DrawTrayFrames(s);

  // Power button with its lamp.
  Draw(s, "bm46,243 c8r63u30");
  DrawBox(s, At(46, 214), At(106, 240), 8);
  DrawBox(s, At(45, 212), At(107, 241), 3);
  Draw(s, "bm48, 239 c8u23r57c3d23l57");
  FillBox(s, At(65, 219), At(90, 223), 12);

  // The headphone jack.
  FillBox(s, At(37, 230), At(41, 237), 8);
  FillBox(s, At(37, 222), At(41, 225), 8);
  DrawLine(s, At(35, 225), At(43, 225), 8);
  DrawLine(s, At(35, 237), At(43, 237), 8);

  // The lettering POWER.
  Draw(s, "bm60,228 c5d6bu3r3e1u1h1l3");
  Draw(s, "br7 bd1d4f1r2e1u4h1l2g1bu1");
  Draw(s, "br7 d5f1e1u1bd1f1e1u5bl4");
  Draw(s, "br7 d6r4bu3bl1l3bu3r4bl4");
  Draw(s, "br7 d6br4h3bl1r3e1u1h1l3");

  // The embossed word disc, then COMPACT in the colour 8 the last of
  // those strings ends with.
  Draw(s, "bm133, 164 c3l7d10c8r7u12");
  Draw(s, "bl12bu3 c8d20c3r17u32c8l5d12l11");
  Draw(s, "bm146, 159 c8l5d20c3r5u20");
  Draw(s, "bm149,159 c8d13c3r10c8d2l10d5c3r14u13c8l10c3u2r10u5c8l14");
  Draw(s, "bm166,159 c8d20c3r15u8c8l4d3l6c3u11r6c8d3c3r4u7c8l14");
  Draw(s, "bm141,150 bd1d4f1r2e1bu4h1l2g1bu1");
  Draw(s, "br6 bd1d4f1r2e1u4h1l2g1bu1");
  Draw(s, "br6 d6br4u6g2h2");
  Draw(s, "br6 d6bu3r3e1u1h1l3");
  Draw(s, "br6 bd1d5bu2r4bd2u5h1l2g1bu1");
  Draw(s, "br6 bd1d4f1r2e1bu4h1l2g1bu1");
  Draw(s, "br6 bd6br2u6br2l4");

  // Mode window and main frame.
  Draw(s, "bm282, 193 c8 u52 r155 c3 d52 l155");
  DrawMainFrame(s);
  FillBox(s, kModeWindowInside, 1);

  // Button symbols: eject, stop, play, pause, then RAN in the colour 5
  // the fills leave, PRG and repeat.
  Draw(s, "bm168,229 c1 d2r10u2h5g5");
  FloodFill(s, At(169, 229), 1, 1);
  FillBox(s, At(168, 234), At(178, 236), 1);
  FillBox(s, At(219, 225), At(228, 235), 5);
  Draw(s, "bm278,230 c5h5d10e5");
  FloodFill(s, At(276, 230), 5, 5);
  FillBox(s, At(320, 225), At(322, 236), 5);
  FillBox(s, At(325, 225), At(327, 236), 5);
  Draw(s, "bm358,228 br7 d6br4h3bl1r3e1u1h1l3");
  Draw(s, "br7 bd1d5bu2r4bd2u5h1l2g1bu1");
  Draw(s, "br7 d6br4u6bd4h4");
  Draw(s, "bm415,228 c5d6bu3r3e1u1h1l3");
  Draw(s, "br7 d6br4h3bl1r3e1u1h1l3");
  Draw(s, "br7 bd1d4f1r3u3l1bu3br1l3g1bu1");
  Draw(s, "bm469,235 c5l6h2u5e2r23f2d5g2l8e3g3f3");

  // Slider groove with its ticks.
  Draw(s, "bm502,241 c8u22r95c3d22l95");
  for (int x = 504; x <= 592; x += 8) {
    DrawLine(s, At(x, 220), At(x, 223), 3);
    DrawLine(s, At(x + 2, 220), At(x + 2, 224), 11);
  }

  // Button frames, raised bevels and the frame of the button row.
  for (int x = 150; x <= 450; x += 50) DrawBox(s, At(x, 217), At(x + 49, 243), 8);
  DrawBox(s, At(500, 217), At(601, 243), 8);
  for (int x = 152; x <= 452; x += 50) {
    Draw(s, "bm" + std::to_string(x) + ",241 c3 u22 r45 c8 d22 l45");
  }
  Draw(s, "bm148,246 c3u31r455c8d31l455");
  Draw(s, "bm149,245 c3r451u28bm148,247c8r453u32");

  // The logo: a dark green shadow 7 right and 5 down under the figures.
  DrawLogoFigure(s, 64, 295, 527, 295, 2);
  DrawLogoFigure(s, 57, 290, 522, 290, 10);

  DrawContactBanner(s, mouse, images, lower);

  // The mode window reads 01 and 00:00.
  DrawReadoutColon(s);
  ResetReadout(s, mouse);

  // Slider knob at the left end.
  DrawKnobAtStart(s);

  // Keypad key frames.
  DrawEmptyKeyFrames(s);

  // Bottom bar.
  FillBox(s, At(0, 442), At(639, 470), 0);
  Draw(s, "bm2,468 c8u24r634c3d24l634");

  // Key letters and the bar's texts.
  SetTextColour(s, 12);
  SetTextCursor(s, 29, 3);
  PrintText(s, "Q       P       S");
  SetTextColour(s, 4);
  SetTextCursor(s, 29, 59);
  PrintText(s, "README.EXE");
  SetTextColour(s, 14);
  SetTextCursor(s, 29, 72);
  PrintText(s, "Ver 2.1");

  // Caption glyphs, one styled line per row: the 0 bits leave the bar's
  // colour showing.
  for (size_t g = 0; g < kGlyphX.size(); ++g) {
    const int x = kGlyphX[g];
    const int colour = g < 6 ? 14 : 4;
    for (int r = 1; r <= 16; ++r) {
      DrawLine(s, At(x, 447 + r), At(x + 15, 447 + r), colour, glyphRows[g * 16 + (r - 1)]);
    }
  }

  // The display shows the finished panel at once.
  SetDisplayEnabled(s, true);
}

}  // namespace kesp
