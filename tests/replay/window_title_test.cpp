// The window's title names what plays, from the disc's texts where it has
// them: the player's own plays and those of other programs alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/replay/replay_fixture.h"

namespace kesp::testing {
namespace {

using Titles = std::vector<std::string>;

TEST_F(ReplayTest, WindowTitleNamesTheTrackAndItsPerformer) {
  // Three tracks of 5 s of silence in one raw file; the album's performer,
  // a track with its own, one without, one with no texts at all. One title
  // carries an escape sequence, which must not reach the window manager.
  const std::filesystem::path dir = root_ / "disc";
  std::filesystem::create_directories(dir);
  {
    std::ofstream bin(dir / "disc.bin", std::ios::binary);
    const std::vector<char> silence(static_cast<size_t>(15 * 44100 * 4), 0);
    bin.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    std::ofstream cue(dir / "disc.cue");
    cue << "PERFORMER \"The Band\"\nTITLE \"Album\"\nFILE \"disc.bin\" BINARY\n"
           "  TRACK 01 AUDIO\n    TITLE \"Opening\"\n    PERFORMER \"Guest\"\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"Second\x1b[31m\"\n    INDEX 01 00:05:00\n"
           "  TRACK 03 AUDIO\n    INDEX 01 00:10:00\n";
  }
  replay::ReplayOptions o;
  o.disc = (dir / "disc.cue").string();
  const ReplayRun run =
      Replay("wait 0.5\nkey 1\nwait 1\nkey 2\nwait 1\ndrive play 00:12:00 375\nwait 1\nkey S\nwait 1", o);
  ASSERT_EQ(run.code, 0) << run.error;
  EXPECT_EQ(run.titles, (Titles{"KESP", "KESP \u2013 1. Opening \u2013 Guest", "KESP \u2013 2. Second[31m \u2013 The Band",
                                "KESP \u2013 track 3", "KESP"}));
}

TEST_F(ReplayTest, WindowTitleWithoutTextsSaysTheTrack) {
  replay::ReplayOptions o;
  o.disc = "tracks:3,20";
  // Track 1 runs into track 2 by itself; random play and programmed play
  // name their tracks too.
  const ReplayRun run = Replay("key P\nwait 5.5\nkey S\nwait 0.5\nkey G\nwait 0.3\nkey 2\nkey P\nwait 1", o);
  ASSERT_EQ(run.code, 0) << run.error;
  EXPECT_EQ(run.titles, (Titles{"KESP", "KESP \u2013 track 1", "KESP \u2013 track 2", "KESP", "KESP \u2013 track 2"}));
}

}  // namespace
}  // namespace kesp::testing
