// The window's title names what plays: "KESP – 4. Title – Performer" where
// the disc has texts, "KESP – track 4" where it has none, and "KESP" while
// the player is not active. The desktop's window list and task bar show it,
// so a window behind others can still be told apart.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace kesp {

// The title for `track` (0: the player is not active) from the track's and
// the album's texts as the drive service has them.
std::string WindowTitle(int track, const DiscTitleTexts& trackTexts, const DiscTitleTexts& album);

// What the title was made from, so that the texts are asked for only when
// the track or the disc changes.
struct WindowTitleState {
  int track = -1;
  int16_t lastTrack = -1;      // the disc's table, as a cheap identity of the disc
  int16_t discLengthSec = -1;
};

}  // namespace kesp
