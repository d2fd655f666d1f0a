// What the drive service knows of a disc's texts, as the player asks for
// them beside the device requests (the window's title shows them).
#pragma once

#include <string>

namespace kesp {

// The album's title and performer, or a track's. Empty where nothing is
// known. Outside text: cleaned before it is shown.
struct DiscTitleTexts {
  std::string title;
  std::string performer;
};

}  // namespace kesp
