// A loop's commands as a table: each entry is the first character of a
// command code and what the command does. The track numbers "1" to "21"
// share one entry. The loops of the main panel, programmed play and random
// play each have one; a code that a loop's table lacks does nothing there.
#pragma once

#include <span>

#include "app/player.h"

namespace kesp {

struct CommandEntry {
  char code;  // the command's first character, or kTrackNumber
  Flow (*run)(Player&);
};

// The key of the entry for a track number, whose code starts with "1" to "9".
constexpr char kTrackNumber = '#';

// Runs the entry for this pass's command (the player's Command); kGoOn when
// the table has none.
inline Flow RunCommand(std::span<const CommandEntry> table, Player& p) {
  const char c = p.state.Command.empty() ? ' ' : p.state.Command[0];
  const char key = c >= '1' && c <= '9' ? kTrackNumber : c;
  for (const CommandEntry& entry : table) {
    if (entry.code == key) return entry.run(p);
  }
  return Flow::kGoOn;
}

// An action that never ends a loop, as a table entry.
template <void (*Action)(Player&)>
Flow GoOn(Player& p) {
  Action(p);
  return Flow::kGoOn;
}

// "Q": the loop returns at once, and so does every loop above it.
inline Flow Quit(Player&) { return Flow::kQuit; }
// A command that ends an inner loop.
inline Flow EndLoop(Player&) { return Flow::kEndLoop; }

}  // namespace kesp
