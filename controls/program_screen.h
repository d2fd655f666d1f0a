// The programming screen: the keypad copied to the top of the panel, where
// the user picks up to 21 tracks, and 21 slots in the keypad's place that fill
// as they are picked. Play keeps the sequence, Stop throws it away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/panel_context.h"
#include "platform/tones.h"

namespace kesp {

// Empties `programList` and fills it with two digits an entry ("01" to
// "21") in the order picked; after Stop it is empty. `keypadImage` (room for
// a 136 × 65 PlanarBitmap) receives the keypad as it was on entry (the area
// kKeypadImageArea, copied to kKeypadCopyAt for the picks), which the
// caller puts back when programmed play ends. The slots with their keys and
// the word PROGRAM stay on the panel.
void EditProgram(PanelContext& panel, Tones& tones, std::vector<uint16_t>& keypadImage,
                 std::string& programList);

}  // namespace kesp
