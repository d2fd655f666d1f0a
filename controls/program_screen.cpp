#include "controls/program_screen.h"

#include "controls/buttons.h"
#include "controls/commands.h"
#include "panel/draw_string.h"
#include "platform/basic_numbers.h"

namespace kesp {

namespace {

// A 16 × 17 key: 4 + 17 × 4 × 2 bytes, in the 71 words always reserved.
constexpr size_t kKeyImageWords = 71;
constexpr size_t kMaxProgramChars = 42;

// Top-left corner of track v's key in the keypad copy.
Point CopiedKey(int v) {
  if (v <= 7) return At(20 * v + 230, 20);
  if (v <= 14) return At(20 * v + 90, 44);
  return At(20 * v - 50, 68);
}

// Top-left corner of slot m (0-20), where key m + 1 lies.
Point Slot(int m) {
  if (m <= 6) return At(20 * m + 465, 135);
  if (m <= 13) return At(20 * m + 325, 159);
  return At(20 * m + 185, 183);
}

}  // namespace

void EditProgram(PanelContext& panel, Tones& tones, std::vector<uint16_t>& keypadImage,
                 std::string& programList) {
  Surface& s = panel.surface;
  programList.clear();
  panel.mouse.HidePointer();
  FillBox(s, At(387, 145), At(430, 153), 10);
  // P, R, O, G, R, A, M: each string goes on from where the one before left
  // the pen.
  for (const char* text : {"bm388,146 c4d6bu3r3e1u1h1l3", "br6 d6br4h3bl1r3e1u1h1l3",
                           "br6 bd1d4f1r2e1u4h1l2g1bu1", "br6 bd1d4f1r3u3l1bu3br1l3g1bu1",
                           "br6 d6br4h3bl1r3e1u1h1l3", "br6 bd1d5bu2r4bd2u5h1l2g1bu1",
                           "br6 d6br4u6g2h2"}) {
    DrawString(s, text);
  }
  tones.PlayClick();
  DrawButtonPressed(s, kProgramButtonX);
  CaptureBitmap(s, At(465, 135), At(600, 199), keypadImage);
  FillBox(s, At(246, 16), Step(143, 72), 5);
  PutBitmap(s, At(kKeypadCopyX, kKeypadCopyY), keypadImage, BitmapAction::Pset);
  SetViewport(s, 465, 135, 605, 199, 0, 0);
  ResetViewport(s);
  for (int x = 465; x <= 585; x += 20) {
    DrawBox(s, At(x, 135), Step(15, 16), 1);
    DrawBox(s, At(x, 159), Step(15, 16), 1);
    DrawBox(s, At(x, 183), Step(15, 16), 1);
  }
  panel.mouse.ShowPointer();

  std::vector<uint16_t> keyImage(kKeyImageWords);
  int slot = 0;
  std::string code;
  for (;;) {
    panel.timer.Deliver();
    code = ReadProgramCommand(panel);
    if (code[0] == 'P' || code[0] == 'S') break;
    if (code[0] < '1' || code[0] > '9') {
      // Nothing picked: rest until the next tick or input.
      panel.pump.WaitForTickOrInput();
      continue;
    }
    const int v = static_cast<int>(ReadNumber(code));
    if (v - 1 >= panel.disc.LastTrack) continue;
    if (code.size() == 1) code = "0" + code;
    if (programList.size() >= kMaxProgramChars) continue;
    PointerHidden hide(panel.mouse);
    programList += code;
    CaptureBitmap(s, CopiedKey(v), Step(15, 16), keyImage);
    PutBitmap(s, Slot(slot), keyImage, BitmapAction::Pset);
    ++slot;
  }

  // The black above the panel and the panel's face, where the copy stood.
  FillBox(s, At(246, 16), Step(143, 34), 11);
  FillBox(s, At(246, 50), Step(143, 38), 7);
  if (code[0] == 'S') {
    tones.PlayClick();
    programList.clear();
  }
}

}  // namespace kesp
