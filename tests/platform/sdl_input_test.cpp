#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/script/scripted_keyboard.h"
#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_keyboard.h"

namespace kesp {
namespace {

std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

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
      // Keys whose text event speaks for them give nothing here.
      {SDLK_p, KMOD_NONE, ""},             {SDLK_1, KMOD_LSHIFT, ""},
      {SDLK_z, KMOD_RALT, ""},             {SDLK_LSHIFT, KMOD_LSHIFT, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromSdlKeyDown(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
  }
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
