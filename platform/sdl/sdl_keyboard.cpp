#include "platform/sdl/sdl_keyboard.h"

#include "platform/key_codes.h"
#include "platform/keyboard.h"

namespace kesp {

namespace {

bool Ctrl(Uint16 mod) { return (mod & KMOD_CTRL) != 0; }
// Left Alt; the right Alt key is AltGr on many layouts and types text.
bool Alt(Uint16 mod) { return (mod & KMOD_LALT) != 0; }
bool Shift(Uint16 mod) { return (mod & KMOD_SHIFT) != 0; }

// Scan code of a cursor key alone and under Ctrl (0: none under Ctrl).
struct CursorKey {
  SDL_Keycode sym;
  int plain, ctrl;
};
constexpr CursorKey kCursorKeys[] = {
    {SDLK_UP, kScanUp, kScanCtrlUp},           {SDLK_DOWN, kScanDown, kScanCtrlDown},
    {SDLK_LEFT, kScanLeft, kScanCtrlLeft},     {SDLK_RIGHT, kScanRight, kScanCtrlRight},
    {SDLK_HOME, kScanHome, kScanCtrlHome},     {SDLK_END, kScanEnd, kScanCtrlEnd},
    {SDLK_PAGEUP, kScanPageUp, kScanCtrlPageUp}, {SDLK_PAGEDOWN, kScanPageDown, kScanCtrlPageDown},
    {SDLK_INSERT, kScanInsert, 0},             {SDLK_DELETE, kScanDelete, 0},
};

}  // namespace

std::string KeyFromSdlKeyDown(SDL_Keycode sym, Uint16 mod) {
  switch (sym) {
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "\r";
    case SDLK_BACKSPACE: return "\b";
    case SDLK_TAB: return Shift(mod) ? ExtendedKey(15) : "\t";
    default: break;
  }
  for (const CursorKey& k : kCursorKeys) {
    if (k.sym != sym) continue;
    return ExtendedKey(Ctrl(mod) && k.ctrl != 0 ? k.ctrl : k.plain);
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    const int n = static_cast<int>(sym - SDLK_F1) + 1;
    if (Alt(mod)) return ExtendedKey(AltFunctionScan(n));
    if (Ctrl(mod)) return ExtendedKey(CtrlFunctionScan(n));
    if (Shift(mod)) return ExtendedKey(ShiftFunctionScan(n));
    return ExtendedKey(FunctionScan(n));
  }
  if (sym >= SDLK_a && sym <= SDLK_z) {
    const char letter = static_cast<char>(sym);
    if (Alt(mod)) return ExtendedKey(LetterScanCode(letter));
    if (Ctrl(mod)) return std::string(1, static_cast<char>(letter - 'a' + 1));
  }
  return "";
}

std::string KeysFromSdlText(const char* utf8, Uint16 mod) {
  std::string keys;
  if (utf8 == nullptr || Ctrl(mod) || Alt(mod)) return keys;
  for (const char* p = utf8; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 32 && c <= 126) keys += static_cast<char>(c);
  }
  return keys;
}

}  // namespace kesp
