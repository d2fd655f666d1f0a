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

// The slot that the m-th pick (0-20) fills: where key m + 1 lies.
Rect SlotFrame(int m) { return KeyFrame(m + 1); }

// PROGRAM on green in the play-order label area: P, R, O, G, R, A, M, each
// string going on from where the one before left the pen.
void DrawProgramLabel(Surface& s) {
  FillBox(s, kPlayOrderLabelArea, 10);
  for (const char* text : {"bm388,146 c4d6bu3r3e1u1h1l3", "br6 d6br4h3bl1r3e1u1h1l3",
                           "br6 bd1d4f1r2e1u4h1l2g1bu1", "br6 bd1d4f1r3u3l1bu3br1l3g1bu1",
                           "br6 d6br4h3bl1r3e1u1h1l3", "br6 bd1d5bu2r4bd2u5h1l2g1bu1",
                           "br6 d6br4u6g2h2"}) {
    DrawString(s, text);
  }
}

}  // namespace

void EditProgram(PanelContext& panel, Tones& tones, std::vector<uint16_t>& keypadImage,
                 std::string& programList) {
  Surface& s = panel.surface;
  programList.clear();
  {
    PointerHidden hide(panel.mouse);
    DrawProgramLabel(s);
    tones.PlayClick();
    DrawButtonPressed(s, kProgramButtonX);
    // The storage is the caller's 2,212 words, which hold the 136 × 65 area
    // exactly; a capture cannot fail there, and a failed one would only leave
    // the copy and the restored keypad showing the old image.
    (void)CaptureBitmap(s, kKeypadImageArea, keypadImage);
    FillBox(s, kKeypadCopyFrame, 5);
    (void)PutBitmap(s, kKeypadCopyAt, keypadImage, BitmapAction::Pset);
    BlankKeypad(s);
  }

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
    // 71 words hold a 16 × 17 key with room to spare.
    (void)CaptureBitmap(s, CopiedKeyFrame(v), keyImage);
    (void)PutBitmap(s, TopLeft(SlotFrame(slot)), keyImage, BitmapAction::Pset);
    ++slot;
  }

  // The black above the panel and the panel's face, where the copy stood.
  FillBox(s, kKeypadCopyAboveCabinet, 11);
  FillBox(s, kKeypadCopyOnCabinet, 7);
  if (code[0] == 'S') {
    tones.PlayClick();
    programList.clear();
  }
}

}  // namespace kesp
