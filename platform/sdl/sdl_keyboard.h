// How SDL's key and text events become the keyboard poll's strings.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/key_queue.h"

namespace kesp {

// The key a key press gives, for the keys that bring no text event of their
// own: Esc, Enter, Backspace, Tab, the cursor and function keys (the keypad's
// too while NumLock is off), and letters under Alt (character 0 and the
// letter's scan code) or Ctrl (the control character). A letter key whose
// layout gives no Latin letter (Russian, Greek) counts by its place on the
// keyboard, as the PC's scan codes do. Right Alt counts as Alt unless SDL
// reports it as the mode-switch key. "" when the key gives nothing or its
// text event speaks for it.
std::string KeyFromSdlKeyDown(const SDL_Keysym& key);

// The keys a text event gives: one string per character of code 32 to 126,
// so shifted digits arrive as the characters the layout gives ("!" is "!").
// Text typed under Ctrl or Left Alt belongs to that key's key press and is
// dropped; text under Right Alt stays (see SdlKeyTranslator).
std::string KeysFromSdlText(const char* utf8, Uint16 mod);

// SDL's key and text events in the order they come, turned into keys. A text
// event follows the press that typed it and is judged by that press's
// modifiers, not by those of the moment: Alt may be up by then, and Alt+Z
// would also type "z".
//
// Right Alt is Alt on some layouts and AltGr on others, and SDL reports both
// as Right Alt. The text of the press tells them apart: Alt+Z types the key's
// own letter (or none), AltGr+Q types another character ("@" on a German
// layout, which is the key of track 12). So a letter pressed under Right Alt
// waits for its text: the key's own letter or no text makes it the Alt key,
// any other character makes it that character.
class SdlKeyTranslator {
 public:
  void KeyDown(const SDL_Keysym& key, KeyQueue& out);
  void Text(const char* utf8, KeyQueue& out);
  // The events waiting have all been taken: a Right Alt letter whose text did
  // not come is the Alt key.
  void Settle(KeyQueue& out);

 private:
  // The modifiers of the last key press whose text event has not come yet.
  Uint16 textMod_ = KMOD_NONE;
  // A Right Alt letter's Alt key and the letter its key types ('a'-'z', 0
  // for a layout without Latin letters), until its text or the next event.
  std::string pendingAltKey_;
  char pendingLetter_ = 0;
};

}  // namespace kesp
