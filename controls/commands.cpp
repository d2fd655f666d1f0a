#include "controls/commands.h"

#include <string_view>

#include "controls/buttons.h"
#include "platform/keyboard.h"

namespace kesp {

namespace {

struct Column {
  int lo, hi;  // inclusive
  const char* code;
};

struct Band {
  int top, bottom;  // inclusive
  const Column* columns;
  int count;
};

// The slider's column in the button row: a click there seeks instead of
// giving a code.
constexpr int kSliderLeft = 506;
constexpr int kSliderRight = 593;
constexpr const char* kSliderSeek = "seek";

constexpr Column kButtonRow[] = {{50, 101, "Q"},  {204, 247, "S"}, {254, 297, "P"},
                                 {304, 347, "A"}, {354, 397, "N"}, {404, 447, "G"},
                                 {454, 497, "R"}, {kSliderLeft, kSliderRight, kSliderSeek}};
// The last two key columns start two pixels right of where the hand shows.
constexpr Column kKeypadTop[] = {{467, 480, "1"}, {487, 500, "2"}, {507, 520, "3"}, {527, 540, "4"},
                                 {547, 560, "5"}, {567, 580, "6"}, {587, 600, "7"}};
constexpr Column kKeypadMiddle[] = {{467, 480, "8"},  {487, 500, "9"},  {507, 520, "10"},
                                    {527, 540, "11"}, {547, 560, "12"}, {567, 580, "13"},
                                    {587, 600, "14"}};
constexpr Column kKeypadBottom[] = {{467, 480, "15"}, {487, 500, "16"}, {507, 520, "17"},
                                    {527, 540, "18"}, {547, 560, "19"}, {567, 580, "20"},
                                    {587, 600, "21"}};
constexpr Column kClockStrip[] = {{551, 32767, "T"}};

// Tested in this order; the first band whose rows hold the press decides.
constexpr Band kPanelBands[] = {
    {221, 239, kButtonRow, 8},   {138, 150, kKeypadTop, 7}, {160, 174, kKeypadMiddle, 7},
    {184, 198, kKeypadBottom, 7}, {0, 19, kClockStrip, 1},
};

// The programming screen: the keypad copy with its top-left corner at
// (250, 20), and the Stop and Play buttons. The hand shows one row beyond the
// click rows at each edge; the columns are the same for both.
constexpr Column kCopyTop[] = {{252, 265, "1"}, {272, 285, "2"}, {292, 305, "3"}, {312, 325, "4"},
                               {332, 345, "5"}, {352, 365, "6"}, {372, 385, "7"}};
constexpr Column kCopyMiddle[] = {{252, 265, "8"},  {272, 285, "9"},  {292, 305, "10"},
                                  {312, 325, "11"}, {332, 345, "12"}, {352, 365, "13"},
                                  {372, 385, "14"}};
constexpr Column kCopyBottom[] = {{252, 265, "15"}, {272, 285, "16"}, {292, 305, "17"},
                                  {312, 325, "18"}, {332, 345, "19"}, {352, 365, "20"},
                                  {372, 385, "21"}};
constexpr Column kStopPlay[] = {{204, 250, "S"}, {254, 300, "P"}};

constexpr Band kProgramClickBands[] = {
    {21, 33, kCopyTop, 7}, {45, 57, kCopyMiddle, 7}, {69, 83, kCopyBottom, 7}, {222, 238, kStopPlay, 2}};
constexpr Band kProgramHandBands[] = {
    {20, 34, kCopyTop, 7}, {44, 58, kCopyMiddle, 7}, {68, 84, kCopyBottom, 7}, {221, 239, kStopPlay, 2}};

// The code of the column that holds x in the first band that holds y; null
// when no band holds y or that band's columns miss x.
template <size_t N>
const char* HitTest(const Band (&bands)[N], int x, int y) {
  for (const Band& band : bands) {
    if (y < band.top || y > band.bottom) continue;
    for (int i = 0; i < band.count; ++i) {
      if (x >= band.columns[i].lo && x <= band.columns[i].hi) return band.columns[i].code;
    }
    return nullptr;
  }
  return nullptr;
}

// Ordinary keys are compared in upper case. Extended keys are compared as
// they come: their second character is a scan code, and raising it would
// turn Alt+F6 (109) into the Right arrow (77) and Alt+F4 (107) into Left (75).
std::string Upper(std::string key) {
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return key;
}

// The track number of a track key, or "" for any other key.
std::string TrackOfKey(const std::string& key) {
  if (key.size() != 1 || key[0] == '\0') return "";
  const size_t at = std::string_view(kTrackKeys).find(key[0]);
  return at == std::string_view::npos ? "" : std::to_string(at + 1);
}

// The main panel's meaning of a key, or "" when it means nothing.
std::string PanelKeyCode(const std::string& polled) {
  const std::string key = Upper(polled);
  const auto extended = [&](char scan) { return key.size() == 2 && key[0] == '\0' && key[1] == scan; };
  if (key == "Q" || key == "\x1b") return "Q";
  if (key == "E" || key == "S" || key == "P" || key == "A" || key == "N") return key;
  if (key == "F" || extended(kScanRight)) return "F";
  if (key == "B" || extended(kScanLeft)) return "B";
  if (key == "R" || key == "G") return key;
  if (std::string track = TrackOfKey(key); !track.empty()) return track;
  if (key == "T") return "T";
  if (extended(kScanAltX) || extended(kScanAltZ) || extended(kScanAltM) || extended(kScanCtrlF2)) {
    return "Z";
  }
  return "";
}

// A click on the slider: seeks within the playing track, not while paused
// or while no disc is being played. A drive that cannot tell its audio status
// has no disc (the tray is open, and the player may still count itself
// active): the status word it hands out is then the last one it read.
void SeekToClick(PanelContext& panel, int16_t SessionActive, int clickX) {
  int16_t status = 0;
  if (panel.cd.CdGetAudioStatus(status) != 0) return;
  if (SessionActive != 1 || status != 0) return;
  // The 88 columns map onto 0 to the track's length less 4 seconds, the
  // product in 32 bits. A track of 4 seconds or less (or no known length)
  // would give a negative offset, which the drive reads as a huge unsigned
  // one: such a click plays from the track's start.
  const int32_t length = panel.disc.TrackLengthSecOf(panel.disc.CurrentTrack);
  int32_t offset = (length - 4) * (clickX - kSliderLeft) / (kSliderRight - kSliderLeft);
  if (offset < 0) offset = 0;
  PointerHidden hide(panel.mouse);
  DrawKnobCentredOn(panel.surface, clickX);
  // As everywhere on the panel, the play request's answer is not looked at.
  (void)panel.cd.CdPlay(panel.disc.CurrentTrack, static_cast<int16_t>(offset), -1);
}

}  // namespace

std::string ReadCommand(PanelContext& panel, int16_t SessionActive, int16_t& AlarmDue) {
  if (panel.pump.QuitRequested()) return "Q";
  std::string result = " ";

  int16_t clicked = 0, clickX = 0, clickY = 0;
  panel.mouse.PollMouse(clicked, clickX, clickY);
  if (clicked == 1) {
    if (const char* code = HitTest(kPanelBands, clickX, clickY)) {
      if (std::string_view(code) == kSliderSeek) {
        SeekToClick(panel, SessionActive, clickX);
      } else {
        result = code;
      }
    }
  }

  const std::string key = panel.keyboard.Poll();
  if (!key.empty()) {
    if (std::string code = PanelKeyCode(key); !code.empty()) {
      result = code;
    } else {
      AlarmDue = 0;  // any other key silences a sounding alarm
    }
  }
  return result;
}

std::string ReadProgramCommand(PanelContext& panel) {
  if (panel.pump.QuitRequested()) return "S";
  std::string result = " ";

  MouseRegs position{kMouseGetPosition, 0, 0, 0};
  panel.mouse.MouseCall(position);
  const int16_t shape =
      HitTest(kProgramHandBands, position.cx, position.dx) != nullptr ? kPointerHand : kPointerArrow;
  panel.mouse.SetPointerShape(shape);

  MouseRegs press{kMousePressData, 0, 0, 0};
  panel.mouse.MouseCall(press);
  if ((press.bx & 1) == 1) {
    if (const char* code = HitTest(kProgramClickBands, press.cx, press.dx)) result = code;
  }

  const std::string key = Upper(panel.keyboard.Poll());
  if (key == "S" || key == "P") {
    result = key;
  } else if (std::string track = TrackOfKey(key); !track.empty()) {
    result = track;
  }
  return result;
}

}  // namespace kesp
