#include "platform/sdl/sdl_keyboard.h"

#include "platform/key_codes.h"
#include "platform/keyboard.h"

namespace kesp {

namespace {

bool Ctrl(Uint16 mod) { return (mod & KMOD_CTRL) != 0; }
// SDL marks AltGr with KMOD_MODE where the layout maps it to the mode-switch
// key; Right Alt without it is Alt or an AltGr that SDL cannot tell apart.
bool Alt(Uint16 mod) { return (mod & KMOD_LALT) != 0 || ((mod & KMOD_RALT) != 0 && (mod & KMOD_MODE) == 0); }
bool Shift(Uint16 mod) { return (mod & KMOD_SHIFT) != 0; }
// Right Alt alone, which may be AltGr typing a character.
bool RightAltOnly(Uint16 mod) {
  return (mod & KMOD_RALT) != 0 && (mod & (KMOD_LALT | KMOD_MODE | KMOD_CTRL)) == 0;
}

// Scan code of a cursor key alone and under Ctrl (0: none under Ctrl), and
// the keypad key that is the same key while NumLock is off.
struct CursorKey {
  SDL_Keycode sym, keypad;
  int plain, ctrl;
};
constexpr CursorKey kCursorKeys[] = {
    {SDLK_UP, SDLK_KP_8, kScanUp, kScanCtrlUp},
    {SDLK_DOWN, SDLK_KP_2, kScanDown, kScanCtrlDown},
    {SDLK_LEFT, SDLK_KP_4, kScanLeft, kScanCtrlLeft},
    {SDLK_RIGHT, SDLK_KP_6, kScanRight, kScanCtrlRight},
    {SDLK_HOME, SDLK_KP_7, kScanHome, kScanCtrlHome},
    {SDLK_END, SDLK_KP_1, kScanEnd, kScanCtrlEnd},
    {SDLK_PAGEUP, SDLK_KP_9, kScanPageUp, kScanCtrlPageUp},
    {SDLK_PAGEDOWN, SDLK_KP_3, kScanPageDown, kScanCtrlPageDown},
    {SDLK_INSERT, SDLK_KP_0, kScanInsert, 0},
    {SDLK_DELETE, SDLK_KP_PERIOD, kScanDelete, 0},
};

// The keypad's keys are cursor keys while NumLock is off, and also while it
// is on and Shift is held, as on the PC; otherwise they type digits, which
// come as text.
bool KeypadIsCursor(Uint16 mod) { return ((mod & KMOD_NUM) != 0) == Shift(mod); }

// The letter 'a'-'z' that a key stands for under Alt and Ctrl: the layout's
// Latin letter, or where the layout gives a character outside ASCII for it,
// the letter of the key's place (its scan code). 0 for any other key.
char CommandLetter(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return static_cast<char>(key.sym);
  const bool character = (key.sym & SDLK_SCANCODE_MASK) == 0;
  if (character && key.sym >= 0x80 && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (key.scancode - SDL_SCANCODE_A));
  }
  return 0;
}

}  // namespace

std::string KeyFromSdlKeyDown(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  const Uint16 mod = key.mod;
  switch (sym) {
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "\r";
    case SDLK_BACKSPACE: return "\b";
    case SDLK_TAB: return Shift(mod) ? ExtendedKey(15) : "\t";
    default: break;
  }
  for (const CursorKey& k : kCursorKeys) {
    if (k.sym != sym && (k.keypad != sym || !KeypadIsCursor(mod))) continue;
    return ExtendedKey(Ctrl(mod) && k.ctrl != 0 ? k.ctrl : k.plain);
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    const int n = static_cast<int>(sym - SDLK_F1) + 1;
    if (Alt(mod)) return ExtendedKey(AltFunctionScan(n));
    if (Ctrl(mod)) return ExtendedKey(CtrlFunctionScan(n));
    if (Shift(mod)) return ExtendedKey(ShiftFunctionScan(n));
    return ExtendedKey(FunctionScan(n));
  }
  if (const char letter = CommandLetter(key); letter != 0) {
    if (Alt(mod)) return ExtendedKey(LetterScanCode(letter));
    if (Ctrl(mod)) return std::string(1, static_cast<char>(letter - 'a' + 1));
  }
  return "";
}

std::string KeysFromSdlText(const char* utf8, Uint16 mod) {
  std::string keys;
  if (utf8 == nullptr || Ctrl(mod) || (mod & KMOD_LALT) != 0) return keys;
  for (const char* p = utf8; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 32 && c <= 126) keys += static_cast<char>(c);
  }
  return keys;
}

void SdlKeyTranslator::KeyDown(const SDL_Keysym& key, KeyQueue& out) {
  Settle(out);
  textMod_ = key.mod;
  std::string k = KeyFromSdlKeyDown(key);
  if (!k.empty() && RightAltOnly(key.mod) && CommandLetter(key) != 0) {
    pendingAltKey_ = std::move(k);
    pendingLetter_ = key.sym >= SDLK_a && key.sym <= SDLK_z ? static_cast<char>(key.sym) : 0;
    return;
  }
  out.Push(std::move(k));
}

void SdlKeyTranslator::Text(const char* utf8, KeyQueue& out) {
  std::string keys = KeysFromSdlText(utf8, textMod_);
  textMod_ = KMOD_NONE;
  if (!pendingAltKey_.empty()) {
    const bool ownLetter =
        keys.size() == 1 && (keys[0] == pendingLetter_ || keys[0] == pendingLetter_ - 'a' + 'A');
    if (keys.empty() || ownLetter) {
      keys.clear();  // Right Alt was Alt: its letter belongs to the Alt key
    } else {
      pendingAltKey_.clear();  // Right Alt was AltGr: the character is the key
    }
  }
  Settle(out);
  for (char c : keys) out.Push(std::string(1, c));
}

void SdlKeyTranslator::Settle(KeyQueue& out) {
  if (pendingAltKey_.empty()) return;
  out.Push(std::move(pendingAltKey_));
  pendingAltKey_.clear();
  pendingLetter_ = 0;
}

}  // namespace kesp
