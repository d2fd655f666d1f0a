// The command readers: click areas and keys of the main panel and of the
// programming screen, and the seek of a click on the slider, against the
// drive engine in process.
#include <gtest/gtest.h>

#include <string>

#include "controls/buttons.h"
#include "controls/commands.h"
#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "platform/key_codes.h"
#include "tests/controls/panel_rig.h"

namespace kesp {
namespace {

// Drives the two command readers with scripted clicks and keys and checks the code they return,
// along with the side effects on the alarm flag, the pointer shape, the slider knob and the
// drive's head. The fixture loads a three-track tone disc, builds the track table and paints the
// panel before each test. Input is queued on the rig's scripted mouse and keyboard, then a single
// reader call consumes it as one pass of the program would. Slider tests must first start a track
// and read its position, because a seek depends on the track that is playing. A single space
// stands for no command throughout.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { Load({500, 30, 3}); }

  void Load(std::vector<double> tracks) {
    engine.Load(drive::MakeToneDisc(tracks).value());
    ASSERT_EQ(rig.cd.CdInit(), 0);
    rig.disc.BuildTrackTable(rig.cd);
    rig.DrawPanelBackground();
  }

  // Plays `track` from its start and reads the position, as a pass would.
  void PlayFromStart(int track) {
    // ASSERT_EQ returns without a value, so this helper has to stay void. A failure here ends only
    // the helper, not the test that called it.
    ASSERT_EQ(rig.cd.CdPlay(static_cast<int16_t>(track), 0, -1), 0);
    // The second of play takes the head off the track's first frame, so a later seek to offset 0
    // can be told from no seek at all.
    mux.AdvanceSeconds(1);
    rig.disc.ReadPosition(rig.cd);
    ASSERT_EQ(rig.disc.CurrentTrack, track);
  }

  // With the default of 0 for sessionActive a click on the slider has no effect; the seek tests
  // pass 1.
  std::string Click(int x, int y, int16_t sessionActive = 0) {
    rig.driver.Click(x, y);
    return ReadCommand(rig.panel, sessionActive, alarmDue);
  }
  std::string Key(const std::string& key) {
    rig.keyboard.Type(key);
    return ReadCommand(rig.panel, 0, alarmDue);
  }
  // Seconds from the start of the disc's first track (00:02:00) to the head.
  uint32_t HeadFrame() const { return engine.Status().absoluteFrame; }

  // Finds the knob by its tip: the first pixel along the top row of the slider's inside that is
  // not the background colour 7. Gives -1 when the row is plain, which matches no expected
  // position.
  int KnobApex() const {
    for (int x = kSliderInside.x1; x <= kSliderInside.x2; ++x)
      if (rig.surface.Pixel(x, kSliderInside.y1) != 7) return x;
    return -1;
  }

  drive::DriveEngine engine{nullptr};
  // The multiplex is built on the engine and the rig on the multiplex, so these three members must
  // keep this order: construction follows declaration and destruction runs in reverse.
  drive::EngineMultiplex mux{engine};
  testing::PanelRig rig{mux};
  // Starts at 1 so that a reader clearing it to 0 shows.
  int16_t alarmDue = 1;
};

TEST_F(CommandsTest, ClicksGiveTheCodeOfTheirArea) {
  // The points sit on the edges of the areas and just outside them. Keypad columns start every 20
  // pixels from x 467, seven to a row: x 520 falls in the third column, so in the second row,
  // which starts at 8, it gives 10.
  const struct {
    int x, y;
    const char* code;
  } cases[] = {
      {50, 221, "Q"},   {101, 239, "Q"},  {102, 230, " "},  {49, 230, " "},   {175, 230, " "},  // Eject has no area
      {204, 230, "S"},  {247, 230, "S"},  {250, 230, " "},  {254, 230, "P"},  {297, 239, "P"},
      {304, 230, "A"},  {347, 230, "A"},  {354, 230, "N"},  {397, 230, "N"},  {404, 230, "G"},
      {447, 230, "G"},  {454, 230, "R"},  {497, 230, "R"},  {275, 220, " "},  {275, 240, " "},
      {467, 138, "1"},  {480, 150, "1"},  {466, 145, " "},  {487, 145, "2"},  {520, 145, "3"},
      {540, 145, "4"},  {547, 145, "5"},  {566, 145, " "},  {567, 145, "6"},  {580, 145, "6"},
      {586, 145, " "},  {587, 145, "7"},  {600, 150, "7"},  {601, 145, " "},  {470, 151, " "},
      {470, 160, "8"},  {520, 174, "10"}, {587, 174, "14"}, {470, 184, "15"}, {567, 198, "20"},
      {600, 198, "21"}, {470, 199, " "},  {551, 0, "T"},    {639, 19, "T"},   {550, 10, " "},
      {600, 20, " "},   {320, 300, " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Click(c.x, c.y), c.code) << c.x << "," << c.y;
  }
  EXPECT_EQ(alarmDue, 1) << "clicks leave AlarmDue alone";
  // Without a new press, the last press is not reported again.
  EXPECT_EQ(ReadCommand(rig.panel, 0, alarmDue), " ");
}

TEST_F(CommandsTest, KeysGiveTheirCodesInEitherCase) {
  const struct {
    std::string key;
    const char* code;
  } cases[] = {
      {"q", "Q"}, {"Q", "Q"}, {"\x1b", "Q"}, {"e", "E"}, {"S", "S"}, {"p", "P"}, {"a", "A"},
      {"n", "N"}, {"f", "F"}, {ExtendedKey(kScanRight), "F"}, {"B", "B"},
      {ExtendedKey(kScanLeft), "B"}, {"r", "R"}, {"g", "G"}, {"t", "T"}, {"1", "1"}, {"9", "9"},
      {"0", "10"}, {"!", "11"}, {"@", "12"}, {"#", "13"}, {"$", "14"}, {"%", "15"}, {"^", "16"},
      {"&", "17"}, {"*", "18"}, {"(", "19"}, {")", "20"}, {"_", "21"},
      {ExtendedKey(kScanAltZ), "Z"}, {ExtendedKey(kScanAltX), "Z"}, {ExtendedKey(kScanAltM), "Z"},
      {ExtendedKey(kScanCtrlF2), "Z"},
  };
  for (const auto& c : cases) {
    // Set again for each case, so that one key clearing the flag cannot hide behind another.
    alarmDue = 1;
    EXPECT_EQ(Key(c.key), c.code) << "key " << int(c.key.back());
    EXPECT_EQ(alarmDue, 1) << "a command key leaves AlarmDue";
  }
}

TEST_F(CommandsTest, KeysThatMeanNothingClearAlarmDue) {
  // The letter z itself is no command, nor are the other keys here. Alt+F6
  // and Alt+F4 carry the scan codes of lower-case m and k, which must not be
  // raised into the arrows' 77 and 75.
  for (const std::string& key : {std::string("z"), std::string("-"), std::string("x"), ExtendedKey(kScanUp),
                                 ExtendedKey(AltFunctionScan(6)), ExtendedKey(AltFunctionScan(4)),
                                 ExtendedKey(CtrlFunctionScan(1))}) {
    alarmDue = 1;
    EXPECT_EQ(Key(key), " ") << "key " << int(key.back());
    EXPECT_EQ(alarmDue, 0) << "key " << int(key.back());
  }
  alarmDue = 1;
  EXPECT_EQ(ReadCommand(rig.panel, 0, alarmDue), " ");
  EXPECT_EQ(alarmDue, 1) << "no key, nothing cleared";
}

TEST_F(CommandsTest, AKeyOverridesTheClickOfTheSamePass) {
  rig.driver.Click(275, 230);
  rig.keyboard.Type("S");
  EXPECT_EQ(ReadCommand(rig.panel, 0, alarmDue), "S");

  // The meaningless key leaves the click's P standing, yet it still clears the alarm flag: the two
  // effects are independent.
  rig.driver.Click(275, 230);
  rig.keyboard.Type("x");
  EXPECT_EQ(ReadCommand(rig.panel, 0, alarmDue), "P");
  EXPECT_EQ(alarmDue, 0);

  // One key per pass: the second waits for the next read.
  rig.keyboard.Type("P");
  rig.keyboard.Type("A");
  EXPECT_EQ(ReadCommand(rig.panel, 0, alarmDue), "P");
  EXPECT_EQ(ReadCommand(rig.panel, 0, alarmDue), "A");
}

TEST_F(CommandsTest, AQuitRequestReturnsQBeforeMouseAndKeys) {
  rig.driver.Click(275, 230);
  rig.keyboard.Type("z");
  rig.pump.RequestQuit();
  EXPECT_EQ(ReadCommand(rig.panel, 1, alarmDue), "Q");
  EXPECT_EQ(alarmDue, 1);
  // The z is still queued and the flag still 1, so the quit was answered before the keyboard was
  // read.
  EXPECT_TRUE(rig.keyboard.KeyWaiting());
  // The request outlasts the first read, so the second reader sees it too and answers with its own
  // closing code.
  EXPECT_EQ(ReadProgramCommand(rig.panel), "S") << "the programming screen closes";
}

TEST_F(CommandsTest, PointerShowsTheHandOverControls) {
  // Without a click the pass gives no command, only the shape.
  rig.driver.MoveTo(275, 230);
  EXPECT_EQ(ReadCommand(rig.panel, 0, alarmDue), " ");
  EXPECT_EQ(rig.mouse.state.PointerShape, kPointerHand);
  rig.driver.MoveTo(320, 300);
  EXPECT_EQ(ReadCommand(rig.panel, 0, alarmDue), " ");
  EXPECT_EQ(rig.mouse.state.PointerShape, kPointerArrow);
}

TEST_F(CommandsTest, SliderClickSeeksWithinThePlayingTrack) {
  PlayFromStart(1);  // 500 seconds
  // Two seconds at 75 frames each.
  const uint32_t start = 150;  // track 1 at 00:02:00
  const struct {
    int x;
    // Whole seconds into the track. The 87 pixels from 506 to 593 span 496 seconds, the length
    // less 4, and fractions are dropped: x 550 is 44 pixels in, 44 * 496 / 87 = 250.8, giving 250.
    uint32_t offset;
  } cases[] = {{506, 0}, {593, 496}, {550, 250}, {507, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(Click(c.x, 230, 1), " ") << c.x;
    EXPECT_EQ(engine.Status().state, drive::PlayState::kPlaying);
    EXPECT_EQ(HeadFrame(), start + c.offset * 75) << "click at " << c.x;
    EXPECT_EQ(KnobApex(), c.x) << "the knob stands where the click was";
  }
  // Zero means that hiding and showing the pointer balanced out over the clicks.
  EXPECT_EQ(rig.driver.showCount(), 0);
}

TEST_F(CommandsTest, SliderClickDoesNothingWhilePausedOrWithoutASession) {
  PlayFromStart(1);
  const uint32_t before = HeadFrame();
  // Puts the knob at 506 + 10 = 516, away from the clicked 593, so a redraw by mistake would be
  // seen.
  DrawKnobAtOffset(rig.surface, 10);

  EXPECT_EQ(Click(593, 230, 0), " ") << "no session";
  EXPECT_EQ(HeadFrame(), before);
  EXPECT_EQ(KnobApex(), 516);

  ASSERT_EQ(rig.cd.CdPause(), 0);
  EXPECT_EQ(Click(593, 230, 1), " ") << "paused";
  EXPECT_EQ(engine.Status().state, drive::PlayState::kPaused);
  EXPECT_EQ(HeadFrame(), before);
  EXPECT_EQ(KnobApex(), 516);
}

TEST_F(CommandsTest, SliderClickOnATrackOfFourSecondsOrLessPlaysFromItsStart) {
  PlayFromStart(3);  // 3 seconds: the length less 4 is negative
  // Track 3 follows 500 and 30 seconds of music: 150 + 530 * 75 = 39900.
  const uint32_t start = 150 + (500 + 30) * 75;
  EXPECT_EQ(Click(593, 230, 1), " ");
  EXPECT_EQ(engine.Status().state, drive::PlayState::kPlaying);
  EXPECT_EQ(HeadFrame(), start);
}

TEST_F(CommandsTest, ProgrammingScreenAreasAndPointer) {
  const struct {
    int x, y;
    const char* code;
    // The hand covers slightly more than the clickable area: at y 20 and 34 it shows over key 1,
    // but only rows 21 to 33 give the code.
    int16_t shape;
  } cases[] = {
      {252, 21, "1", kPointerHand},  {265, 33, "1", kPointerHand},   {258, 20, " ", kPointerHand},
      {258, 34, " ", kPointerHand},  {266, 27, " ", kPointerArrow},  {272, 27, "2", kPointerHand},
      {385, 27, "7", kPointerHand},  {386, 27, " ", kPointerArrow},  {252, 45, "8", kPointerHand},
      {312, 57, "11", kPointerHand}, {258, 44, " ", kPointerHand},   {252, 69, "15", kPointerHand},
      {385, 83, "21", kPointerHand}, {258, 84, " ", kPointerHand},   {258, 85, " ", kPointerArrow},
      {204, 222, "S", kPointerHand}, {250, 238, "S", kPointerHand},  {251, 230, " ", kPointerArrow},
      {254, 230, "P", kPointerHand}, {300, 238, "P", kPointerHand},  {230, 221, " ", kPointerHand},
      {230, 239, " ", kPointerHand}, {325, 230, " ", kPointerArrow},  // the Pause button
      {475, 145, " ", kPointerArrow},  // the keypad's own place holds the slots
  };
  for (const auto& c : cases) {
    rig.driver.Click(c.x, c.y);
    EXPECT_EQ(ReadProgramCommand(rig.panel), c.code) << c.x << "," << c.y;
    EXPECT_EQ(rig.mouse.state.PointerShape, c.shape) << c.x << "," << c.y;
  }
}

TEST_F(CommandsTest, ProgrammingScreenKeys) {
  const struct {
    // Q, Escape and the right arrow are commands on the main panel but mean nothing here.
    std::string key;
    const char* code;
  } cases[] = {{"s", "S"}, {"P", "P"}, {"0", "10"}, {"_", "21"}, {"3", "3"},
               {"q", " "}, {"\x1b", " "}, {"a", " "}, {ExtendedKey(kScanRight), " "}};
  for (const auto& c : cases) {
    rig.keyboard.Type(c.key);
    EXPECT_EQ(ReadProgramCommand(rig.panel), c.code) << "key " << int(c.key.back());
  }
  // A key overrides the click; a key that means nothing leaves it.
  rig.driver.Click(258, 27);
  rig.keyboard.Type("p");
  EXPECT_EQ(ReadProgramCommand(rig.panel), "P");
  // Clicks again because the read before has already used up the first click.
  rig.driver.Click(258, 27);
  rig.keyboard.Type("x");
  EXPECT_EQ(ReadProgramCommand(rig.panel), "1");
}

}  // namespace
}  // namespace kesp
