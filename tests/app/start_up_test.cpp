#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/start_up.h"
#include "tests/app/screen_helpers.h"
#include "tests/cd/fake_drive.h"

namespace kesp {
namespace {

using testing::Colours;
using testing::FakeDrive;
using testing::Msf;
using testing::RecordedCall;
using testing::Span;
using testing::Trimmed;
using Cells = std::set<int>;
using Kinds = std::vector<std::string>;

// Leading blanks go but trailing ones stay, a tab is kept, and a carriage return or zero byte ends
// the text. Only a to z change case: the byte E4 comes back as it was. The row with the zero byte
// gives its length of 3, as a plain literal would end at the zero. "\xE4" "a" is split because the
// hex escape would otherwise take the a as another digit.
TEST(FormCommandText, Table) {
  const struct {
    std::string tail, text;
  } cases[] = {
      {"", ""},           {"   ", ""},         {" 7", "7"},          {"/p", "/P"},
      {"/s ", "/S "},     {"ab/z", "AB/Z"},   {"5\r junk", "5"},     {std::string("5\0x", 3), "5"},
      {"\t5", "\t5"},     {"\xE4" "a", "\xE4" "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormCommandText(c.tail), c.text) << '"' << c.tail << '"';
}

// In these rows only results 0 and 2 let the text count; 35, 12 and 8 give NoDriver even for "/S".
// Result 2 still allows stop, help and the panel, but "5" then opens the panel. Options must match
// exactly, so "/P " with its blank ends in Help. "9abc" counts as a number, while "0" and "-3"
// open the panel.
TEST(ChoosePath, DecisionTable) {
  using P = CommandPath;
  const struct {
    int16_t r;
    const char* tail;
    P path;
  } cases[] = {
      {0, "", P::OpenPanel},         {0, "   ", P::OpenPanel},     {0, "/P", P::OpenPanelKeepDisc},
      {0, "/p", P::OpenPanelKeepDisc}, {0, "/S", P::Stop},         {0, "/s", P::Stop},
      {0, "/P ", P::Help},           {0, "/?", P::Help},          {0, "/h", P::Help},
      {0, "/H", P::Help},            {0, "/X", P::Help},          {0, "/", P::Help},
      {0, "5", P::PlayNumber},       {0, " 7", P::PlayNumber},    {0, "9abc", P::PlayNumber},
      {0, "0", P::OpenPanel},        {0, "A", P::OpenPanel},      {0, "-3", P::OpenPanel},
      {2, "5", P::OpenPanel},        {2, "/S", P::Stop},          {2, "/P", P::OpenPanelKeepDisc},
      {2, "", P::OpenPanel},         {2, "/?", P::Help},
      {35, "/?", P::NoDriver},       {35, "", P::NoDriver},       {35, "5", P::NoDriver},
      {12, "/S", P::NoDriver},       {8, "/P", P::NoDriver},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChoosePath(c.r, FormCommandText(c.tail)), c.path) << c.r << " \"" << c.tail << '"';
  }
}

// A twelve-track disc of five minutes a track, the first at 00:02:00.
void LoadTwelveTracks(FakeDrive& d) {
  std::vector<PackedMsf> starts;
  // Track 5 (i = 4) starts at 20:02:00. PlayedTrack depends on this spacing of five minutes to get
  // from a start back to a track number.
  for (int i = 0; i < 12; ++i) starts.push_back(Msf(5 * i, 2, 0));
  d.LoadDisc(1, starts, Msf(60, 2, 0));
}

// Members are initialised in the order they are declared, so drive, screen and table must stand
// before the objects built from them. Tests that loop make a new Rig for each case, so requests
// and rows of one case cannot show up in the next.
struct Rig {
  FakeDrive drive;
  TextScreen screen;
  TextPages screens{screen};
  CdAudio cd{drive};
  DiscTable table;
  StartUp startUp{screens, cd, table};

  // The track number of the PLAY AUDIO request sent, by its start; 0 if none.
  int PlayedTrack() const {
    for (const RecordedCall& c : drive.Requests()) {
      if (c.Command() != kCommandPlayAudio) continue;
      // The mask leaves minute, second and frame. A start of 0x140200 has minute 20, and 20 / 5 +
      // 1 gives track 5.
      const PackedMsf start = RequestReader(c.memory).PlayStart() & 0xFFFFFF;
      return static_cast<int>((start >> 16) / 5 + 1);
    }
    return 0;
  }
};

TEST(ReadCommandLine, PanelPathsReturnTheStartModeAndDrawNothing) {
  for (const char* tail : {"", "/p", "0", "-3"}) {
    Rig rig;
    LoadTwelveTracks(rig.drive);
    const auto mode = rig.startUp.ReadCommandLine(tail);
    ASSERT_TRUE(mode.has_value()) << tail;
    // Only "/p" comes back as a mode, in capitals; "0" and "-3" open the panel with an empty one.
    EXPECT_EQ(*mode, std::string(tail) == "/p" ? "/P" : "") << tail;
    EXPECT_EQ(Trimmed(rig.screen, 1), "") << tail;
    EXPECT_EQ(rig.PlayedTrack(), 0) << tail;
  }
  Rig noDisc;
  // The low byte of this status, 2, is the result code that ChoosePath takes as a drive without a
  // usable disc.
  noDisc.drive.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  EXPECT_EQ(noDisc.startUp.ReadCommandLine("5"), std::optional<std::string>(""));
  EXPECT_EQ(Kinds{"3/9"}, noDisc.drive.RequestKinds()) << "the number is ignored";
}

TEST(ReadCommandLine, NoDriverShowsTheMessageWhateverTheCommand) {
  for (const char* tail : {"/?", "5", "/S", ""}) {
    Rig rig;
    rig.drive.loaded = false;
    EXPECT_FALSE(rig.startUp.ReadCommandLine(tail).has_value()) << tail;
    EXPECT_EQ(Trimmed(rig.screen, 16), "please run MSCDEX.EXE first.") << tail;
    EXPECT_EQ(Trimmed(rig.screen, 17), "") << tail;
    // The single call is the check for the driver itself; nothing is asked of the drive after it
    // fails.
    EXPECT_EQ(rig.drive.calls.size(), 1u) << tail;
  }
}

// The fifth constructor argument answers whether the service is busy. The drive looks just as
// absent as in the test above, so this answer alone changes the message. The objects are built by
// hand because Rig passes no such argument.
TEST(ReadCommandLine, ABusyDriveServiceIsNotCalledMissing) {
  for (const char* tail : {"5", "/S", ""}) {
    FakeDrive drive;
    drive.loaded = false;
    TextScreen screen;
    TextPages screens{screen};
    CdAudio cd{drive};
    DiscTable table;
    StartUp startUp{screens, cd, table, [] { return true; }};
    EXPECT_FALSE(startUp.ReadCommandLine(tail).has_value()) << tail;
    EXPECT_EQ(Trimmed(screen, 16), "the drive service is busy, please try again.") << tail;
  }
}

TEST(ReadCommandLine, HelpScreen) {
  Rig rig;
  LoadTwelveTracks(rig.drive);
  EXPECT_FALSE(rig.startUp.ReadCommandLine("/h").has_value());
  EXPECT_EQ(Trimmed(rig.screen, 16), "          Usege:  KESP [options]");
  // The help row is drawn in 10, so the colour has been set back to 7 by the time the call
  // returns.
  EXPECT_EQ(rig.screen.Foreground(), 7);
}

TEST(StopPath, StopsTheDiscAndShowsTheInfoLines) {
  Rig rig;
  LoadTwelveTracks(rig.drive);
  EXPECT_FALSE(rig.startUp.ReadCommandLine("/s").has_value());
  const Kinds kinds = rig.drive.RequestKinds();
  // Without two entries the iterator end() - 2 below would point before the start of the list.
  ASSERT_GE(kinds.size(), 2u);
  // Only the last two requests are compared, since the reads that fill the disc cache come before
  // them. The extra parentheses keep the comma inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(Kinds(kinds.end() - 2, kinds.end()), (Kinds{"133", "133"}));
  EXPECT_EQ(Trimmed(rig.screen, 17), "          Play it very easy & very fun with a mouse !");
  EXPECT_EQ(Span(rig.screen, 22, 22, static_cast<int>(std::strlen(kMakerLine))), kMakerLine);
  EXPECT_EQ(rig.screen.CursorRow(), 24);
  EXPECT_EQ(rig.screen.Foreground(), 7);
}

TEST(StopPath, NoDiscSaysSoAndSendsNoStop) {
  Rig rig;
  rig.drive.failWith = [](const RecordedCall&) -> uint16_t { return 0x8102; };
  EXPECT_FALSE(rig.startUp.ReadCommandLine("/S").has_value());
  EXPECT_EQ(rig.drive.RequestKinds(), (Kinds{"3/9"}));
  // 29 blanks put the text at column 30, and its 21 characters are the span whose colour is
  // checked next.
  EXPECT_EQ(Trimmed(rig.screen, 19), std::string(29, ' ') + "NO CD-disc in CD-ROM!");
  EXPECT_EQ(Colours(rig.screen, 19, 30, 21), Cells{10});
  for (int row = 16; row <= 18; ++row) EXPECT_EQ(Trimmed(rig.screen, row), "") << row;
  EXPECT_EQ(rig.screen.CursorRow(), 22);
  EXPECT_EQ(rig.screen.Foreground(), 7);
}

// The cap comes before the message and the rounding after it: 15 is shown as 12, while 3.5 is
// shown as typed and plays track 4. Blanks between digits are skipped, so "1 2" is 12, and reading
// ends at a letter that cannot belong to a number. A value too large to hold, such as 1E9999, also
// ends at the last track.
TEST(NumberPath, MessageAndTrackPlayed) {
  const struct {
    const char* tail;
    const char* message;  // row 19 from column 28
    int track;
  } cases[] = {
      {"5", "Now playing NO. 5  song!", 5},
      {" 7", "Now playing NO. 7  song!", 7},
      {"15", "Now playing NO. 12  song!", 12},    // above the last track: the last
      {"99", "Now playing NO. 12  song!", 12},
      {"3.5", "Now playing NO. 3.5  song!", 4},   // halves to even
      {"2.5", "Now playing NO. 2.5  song!", 2},
      {"1 2", "Now playing NO. 12  song!", 12},
      {"12ab", "Now playing NO. 12  song!", 12},
      {"1E1", "Now playing NO. 10  song!", 10},
      {"1E9999", "Now playing NO. 12  song!", 12},
      {"1E-5", "Now playing NO. 1D-05  song!", 0},  // rounds to track 0: nothing is played
  };
  for (const auto& c : cases) {
    Rig rig;
    LoadTwelveTracks(rig.drive);
    EXPECT_FALSE(rig.startUp.ReadCommandLine(c.tail).has_value()) << c.tail;
    EXPECT_EQ(Trimmed(rig.screen, 19), std::string(27, ' ') + c.message) << c.tail;
    EXPECT_EQ(rig.PlayedTrack(), c.track) << c.tail;
    EXPECT_EQ(rig.table.LastTrack, 12);
  }
}

TEST(NumberPath, ColoursRowsAndRequests) {
  Rig rig;
  LoadTwelveTracks(rig.drive);
  rig.startUp.ReadCommandLine("5");
  const TextScreen& s = rig.screen;
  // "Now playing NO." has 15 characters and fills columns 28 to 42. The number takes 43 to 45 with
  // a blank on each side, and " song!" takes 46 to 51.
  EXPECT_EQ(Colours(s, 19, 28, 15), Cells{10});
  EXPECT_EQ(Colours(s, 19, 43, 3), Cells{13}) << "the number with its blanks";
  EXPECT_EQ(Colours(s, 19, 46, 6), Cells{10});
  for (int row = 16; row <= 18; ++row) EXPECT_EQ(Trimmed(s, row), "") << row;
  EXPECT_EQ(Trimmed(s, 20), "");
  EXPECT_EQ(Trimmed(s, 21), "");
  EXPECT_EQ(Trimmed(s, 22), std::string(21, ' ') + kMakerLine);
  EXPECT_EQ(Colours(s, 22, 22, static_cast<int>(std::strlen(kMakerLine))), Cells{10});
  EXPECT_EQ(s.CursorRow(), 24);
  EXPECT_EQ(s.Foreground(), 7);
  const Kinds kinds = rig.drive.RequestKinds();
  // The start-up reads come first, so only the tail of the list belongs to the play: stop, read
  // the position, play.
  EXPECT_EQ(Kinds(kinds.end() - 3, kinds.end()), (Kinds{"133", "3/12", "132"}));
}

TEST(NumberPath, AFailingPlayStillShowsItsMessage) {
  Rig rig;
  LoadTwelveTracks(rig.drive);
  // Only the play request fails. The disc is read normally, so the number path is taken and gets
  // as far as its last request.
  rig.drive.failWith = [](const RecordedCall& c) -> uint16_t {
    return c.Command() == kCommandPlayAudio ? 0x810C : 0;
  };
  EXPECT_FALSE(rig.startUp.ReadCommandLine("3").has_value());
  EXPECT_EQ(Trimmed(rig.screen, 19), std::string(27, ' ') + "Now playing NO. 3  song!");
  EXPECT_EQ(Trimmed(rig.screen, 22), std::string(21, ' ') + kMakerLine);
}

}  // namespace
}  // namespace kesp
