#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/script/scripted_keyboard.h"
#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_keyboard.h"

namespace kesp {
namespace {

std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

SDL_Keysym Key(SDL_Keycode sym, Uint16 mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = mod;
  k.scancode = scancode != SDL_SCANCODE_UNKNOWN ? scancode : SDL_GetScancodeFromKey(sym);
  return k;
}

TEST(SdlKeyDown, KeysThePlayerReadsAndTheirNeighbours) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    std::string key;
  } cases[] = {
      {SDLK_RIGHT, KMOD_NONE, Ext(77)},    {SDLK_LEFT, KMOD_NONE, Ext(75)},
      {SDLK_UP, KMOD_NONE, Ext(72)},       {SDLK_DOWN, KMOD_NONE, Ext(80)},
      {SDLK_RIGHT, KMOD_LSHIFT, Ext(77)},  {SDLK_RIGHT, KMOD_LCTRL, Ext(116)},
      {SDLK_z, KMOD_LALT, Ext(44)},        {SDLK_x, KMOD_LALT, Ext(45)},
      {SDLK_m, KMOD_LALT, Ext(50)},        {SDLK_m, KMOD_LALT | KMOD_LSHIFT, Ext(50)},
      {SDLK_F2, KMOD_LCTRL, Ext(95)},      {SDLK_F2, KMOD_RCTRL, Ext(95)},
      {SDLK_F2, KMOD_NONE, Ext(60)},       {SDLK_F1, KMOD_LSHIFT, Ext(84)},
      {SDLK_F10, KMOD_LALT, Ext(113)},     {SDLK_ESCAPE, KMOD_NONE, "\x1b"},
      {SDLK_RETURN, KMOD_NONE, "\r"},      {SDLK_s, KMOD_LCTRL, "\x13"},
      // Right Alt is Alt, unless SDL reports the mode-switch key with it.
      {SDLK_z, KMOD_RALT, Ext(44)},        {SDLK_F10, KMOD_RALT, Ext(113)},
      {SDLK_z, KMOD_MODE, ""},             {SDLK_z, KMOD_RALT | KMOD_MODE, ""},
      // The keypad with NumLock off is the cursor keys; with NumLock on it
      // types digits (as text), and Shift turns either way round.
      {SDLK_KP_4, KMOD_NONE, Ext(75)},     {SDLK_KP_6, KMOD_NONE, Ext(77)},
      {SDLK_KP_8, KMOD_NONE, Ext(72)},     {SDLK_KP_2, KMOD_NONE, Ext(80)},
      {SDLK_KP_7, KMOD_NONE, Ext(71)},     {SDLK_KP_PERIOD, KMOD_NONE, Ext(83)},
      {SDLK_KP_6, KMOD_LCTRL, Ext(116)},   {SDLK_KP_6, KMOD_NUM | KMOD_LSHIFT, Ext(77)},
      {SDLK_KP_6, KMOD_NUM, ""},           {SDLK_KP_6, KMOD_LSHIFT, ""},
      {SDLK_KP_5, KMOD_NONE, ""},
      // Keys whose text event speaks for them give nothing here.
      {SDLK_p, KMOD_NONE, ""},             {SDLK_1, KMOD_LSHIFT, ""},
      {SDLK_LSHIFT, KMOD_LSHIFT, ""},      {SDLK_COMMA, KMOD_LALT, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromSdlKeyDown(Key(c.sym, c.mod)), c.key) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
  }
}

// On a layout without Latin letters the letter keys' key codes are the
// layout's characters; under Alt and Ctrl they count by their place.
TEST(SdlKeyDown, NonLatinLayoutsUseTheKeysPlace) {
  struct Case {
    SDL_Keycode sym;  // the character the layout gives
    SDL_Scancode place;
    Uint16 mod;
    std::string key;
  } cases[] = {
      {0x044F, SDL_SCANCODE_Z, KMOD_LALT, Ext(44)},  // Russian ya
      {0x0447, SDL_SCANCODE_X, KMOD_LALT, Ext(45)},  // Russian che
      {0x044C, SDL_SCANCODE_M, KMOD_RALT, Ext(50)},  // Russian soft sign
      {0x03B6, SDL_SCANCODE_Z, KMOD_LALT, Ext(44)},  // Greek zeta
      {0x03BC, SDL_SCANCODE_M, KMOD_LALT | KMOD_LSHIFT, Ext(50)},
      {0x044B, SDL_SCANCODE_S, KMOD_LCTRL, "\x13"},
      {0x044F, SDL_SCANCODE_Z, KMOD_NONE, ""},        // typed, as text
      // A Latin layout that puts another Latin letter on the key keeps it
      // (French: the key at the place of W is Z).
      {SDLK_z, SDL_SCANCODE_W, KMOD_LALT, Ext(44)},
      // A punctuation key at a letter's place is no letter (French: M's place is ",").
      {SDLK_COMMA, SDL_SCANCODE_M, KMOD_LALT, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromSdlKeyDown(Key(c.sym, c.mod, c.place)), c.key)
        << "U+" << std::hex << c.sym << " at " << SDL_GetScancodeName(c.place);
  }
}

// The keys a sequence of key and text events gives through the translator.
struct Event {
  SDL_Keysym key;    // a key press when key.sym is set
  const char* text;  // else a text event
};
std::vector<std::string> Translate(std::initializer_list<Event> events) {
  SdlKeyTranslator t;
  KeyQueue q;
  for (const Event& e : events) {
    if (e.key.sym != 0) t.KeyDown(e.key, q);
    else t.Text(e.text, q);
  }
  t.Settle(q);
  std::vector<std::string> keys;
  for (std::string k = q.Pop(); !k.empty(); k = q.Pop()) keys.push_back(k);
  return keys;
}
using Keys = std::vector<std::string>;

TEST(SdlKeyTranslator, RightAltIsAltUnlessItTypesAnotherCharacter) {
  const SDL_Keysym none{};
  // Right Alt as Alt: the key's own letter, in either case, or no text.
  EXPECT_EQ(Translate({{Key(SDLK_z, KMOD_RALT), nullptr}, {none, "z"}}), Keys{Ext(44)});
  EXPECT_EQ(Translate({{Key(SDLK_m, KMOD_RALT | KMOD_LSHIFT), nullptr}, {none, "M"}}), Keys{Ext(50)});
  EXPECT_EQ(Translate({{Key(SDLK_x, KMOD_RALT), nullptr}}), Keys{Ext(45)});
  EXPECT_EQ(Translate({{Key(0x044F, KMOD_RALT, SDL_SCANCODE_Z), nullptr}, {none, "\xd1\x8f"}}),
            Keys{Ext(44)});
  // AltGr: another character is typed ("@" is AltGr+Q on a German layout).
  EXPECT_EQ(Translate({{Key(SDLK_q, KMOD_RALT), nullptr}, {none, "@"}}), Keys{"@"});
  EXPECT_EQ(Translate({{Key(SDLK_q, KMOD_MODE), nullptr}, {none, "@"}}), Keys{"@"});
  EXPECT_EQ(Translate({{Key(SDLK_2, KMOD_RALT), nullptr}, {none, "@"}}), Keys{"@"});
  // A press whose text never came is settled by the next press.
  EXPECT_EQ(Translate({{Key(SDLK_z, KMOD_RALT), nullptr}, {Key(SDLK_p, KMOD_NONE), nullptr}, {none, "p"}}),
            (Keys{Ext(44), "p"}));
  // Left Alt and Ctrl drop their text as before.
  EXPECT_EQ(Translate({{Key(SDLK_z, KMOD_LALT), nullptr}, {none, "z"}}), Keys{Ext(44)});
  EXPECT_EQ(Translate({{Key(SDLK_x, KMOD_LCTRL), nullptr}, {none, "x"}}), Keys{"\x18"});
  EXPECT_EQ(Translate({{Key(SDLK_1, KMOD_LSHIFT), nullptr}, {none, "!"}}), Keys{"!"});
}

TEST(SdlText, ShiftedDigitsComeFromTheTextAndAltOrCtrlDropIt) {
  struct Case {
    const char* text;
    Uint16 mod;
    std::string keys;
  } cases[] = {
      {"!", KMOD_LSHIFT, "!"}, {"@", KMOD_LSHIFT, "@"},   {"p", KMOD_NONE, "p"},
      {"P", KMOD_CAPS, "P"},   {"z", KMOD_LALT, ""},      {"x", KMOD_LCTRL, ""},
      {"@", KMOD_MODE, "@"},   {"@", KMOD_RALT, "@"},     {"ab", KMOD_NONE, "ab"},
      {"4", KMOD_NUM, "4"},
      {"\xc3\xa9", KMOD_NONE, ""},  // a character outside ASCII is no key
  };
  for (const Case& c : cases) EXPECT_EQ(KeysFromSdlText(c.text, c.mod), c.keys) << c.text;
}

TEST(ScriptKeyNames, NamesOfTheScriptsKeys) {
  struct Case {
    const char* name;
    std::string key;
  } cases[] = {{"P", "P"},           {"!", "!"},           {"Esc", "\x1b"},
               {"Right", Ext(77)},   {"left", Ext(75)},    {"Up", Ext(72)},
               {"Alt+Z", Ext(44)},   {"Alt+X", Ext(45)},   {"alt+m", Ext(50)},
               {"Ctrl+F2", Ext(95)}, {"F1", Ext(59)},      {"Space", " "},
               {"Alt+", ""},         {"Ctrl+F11", ""},     {"Nope", ""}};
  for (const Case& c : cases) EXPECT_EQ(KeyFromName(c.name), c.key) << c.name;
}

TEST(KeyQueueBuffer, KeepsOrderReturnsEachKeyOnceAndDropsBeyondItsSize) {
  KeyQueue q;
  EXPECT_EQ(q.Pop(), "");
  for (size_t i = 0; i < KeyQueue::kCapacity; ++i) EXPECT_TRUE(q.Push(std::string(1, 'a' + i)));
  EXPECT_FALSE(q.Push("z"));
  EXPECT_TRUE(q.Push(""));  // no key, nothing queued
  EXPECT_EQ(q.Size(), KeyQueue::kCapacity);
  EXPECT_EQ(q.Pop(), "a");
  EXPECT_EQ(q.Pop(), "b");
}

// The pump with SDL's event queue alone (no window): events pushed into SDL
// come out of the keyboard poll.
struct SdlPumpFixture : ::testing::Test {
  SdlClock clock;
  SdlEventPump pump{clock, nullptr, nullptr};

  static void PushKey(SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
};

TEST_F(SdlPumpFixture, EventsBecomeKeysReturnedOnce) {
  EXPECT_EQ(pump.Poll(), "");
  PushKey(SDLK_UP, KMOD_NONE);
  PushKey(SDLK_1, KMOD_LSHIFT);
  PushText("!");
  PushKey(SDLK_ESCAPE, KMOD_NONE);
  EXPECT_TRUE(pump.KeyWaiting());
  std::vector<std::string> keys;
  for (std::string k = pump.Poll(); !k.empty(); k = pump.Poll()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{Ext(72), "!", "\x1b"}));
  EXPECT_FALSE(pump.QuitRequested());
}

// Alt or Ctrl may already be up when the queue is read; the text that came
// with the key press is judged by the modifiers of that press.
TEST_F(SdlPumpFixture, TextOfAnAltOrCtrlPressIsDroppedWhateverTheModifiersAreNow) {
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  PushKey(SDLK_z, KMOD_LALT);
  PushText("z");
  PushKey(SDLK_x, KMOD_LCTRL);
  PushText("x");
  PushKey(SDLK_p, KMOD_NONE);
  PushText("p");
  std::vector<std::string> keys;
  for (std::string k = pump.Poll(); !k.empty(); k = pump.Poll()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{Ext(44), "\x18", "p"}));
}

TEST_F(SdlPumpFixture, WindowCloseAndSignalsRequestTheQuit) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  pump.Pump();
  EXPECT_TRUE(pump.QuitRequested());

  SdlEventPump second{clock, nullptr, nullptr};
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  struct sigaction current {};
  sigaction(SIGTERM, nullptr, &current);
  ASSERT_NE(current.sa_handler, SIG_DFL) << "SDL did not take SIGTERM; raising it would end the test";
  std::raise(SIGTERM);
  second.WaitForTickOrInput();
  EXPECT_TRUE(second.QuitRequested());
}

TEST_F(SdlPumpFixture, RestingLastsUntilTheNextTick) {
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const int64_t before = clock.NowTicks();
  pump.WaitForTickOrInput();
  EXPECT_GE(clock.NowTicks(), before + 1);
}

}  // namespace
}  // namespace kesp
