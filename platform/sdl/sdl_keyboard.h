// How SDL's key and text events become the keyboard poll's strings.
#pragma once

#include <SDL.h>

#include <string>

namespace kesp {

// The key a key press gives, for the keys that bring no text event of their
// own: Esc, Enter, Backspace, Tab, the cursor and function keys, and letters
// under Alt (character 0 and the letter's scan code) or Ctrl (the control
// character). "" when the key gives nothing or its text event speaks for it.
// `mod` is the SDL modifier state.
std::string KeyFromSdlKeyDown(SDL_Keycode sym, Uint16 mod);

// The keys a text event gives: one string per character of code 32 to 126,
// so shifted digits arrive as the characters the layout gives ("!" is "!").
// Text typed under Ctrl or Left Alt belongs to that key's key press and is
// dropped; AltGr text stays.
std::string KeysFromSdlText(const char* utf8, Uint16 mod);

}  // namespace kesp
