// The scripted binding's keyboard: keys the script types.
#pragma once

#include <string>
#include <string_view>

#include "platform/key_queue.h"
#include "platform/keyboard.h"

namespace kesp {

// The key a script names: one character stands for itself ("P", "!", "7");
// Esc, Enter, Backspace, Tab, Space, Right, Left, Up, Down, F1-F10, Alt+A to
// Alt+Z and Ctrl+F1 to Ctrl+F10 (names in any case) are the keys of those
// names. "" for a name that is no key.
std::string KeyFromName(std::string_view name);

class ScriptedKeyboard : public Keyboard {
 public:
  std::string Poll() override { return keys_.Pop(); }
  bool KeyWaiting() override { return !keys_.Empty(); }

  // Types one key (a string as Poll returns it). False when the keyboard
  // buffer was full and the key was dropped.
  bool Type(std::string key) { return keys_.Push(std::move(key)); }

 private:
  KeyQueue keys_;
};

}  // namespace kesp
