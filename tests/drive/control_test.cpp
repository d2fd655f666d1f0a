// The status line of `mscdex status`, from the engine's snapshot.
#include <gtest/gtest.h>

#include "drive/service/control.h"

namespace kesp::drive {
namespace {

// A drive in the middle of a four-track disc. Absolute frames include the 150 before the first
// track, and the status line treats its two disc times differently: the position 150 + 22500 is
// written as it stands, 05:02:00, while the lead-out has 150 taken off, so that 90160 gives a
// length of 20:00:10.
EngineStatus Playing() {
  EngineStatus s;
  s.discIn = true;
  s.disc = "image /music/album.cue";
  s.state = PlayState::kPlaying;
  s.track = 2;
  s.index = 1;
  s.trackFrames = 75 * 61 + 3;
  s.absoluteFrame = 150 + 75 * 300;
  s.tracks = 4;
  s.leadOut = 150 + 75 * 60 * 20 + 10;
  return s;
}

TEST(DescribeDrive, SaysTheDiscItsLengthAndItsTexts) {
  // Drive 3 is written D:, counting from A as 0.
  const std::string base =
      "mscdex: image /music/album.cue in drive D:, tray closed, playing, track 2 index 1 at 01:01:03, "
      "disc 05:02:00 (MM:SS:FF, FF in frames of 1/75 s); 4 tracks, 20:00:10 long";
  const struct {
    const char* what;
    // The track list is indexed by track number, so track 2 reads the third entry, and a list that
    // ends before the playing track adds nothing to the line.
    DiscText text;
    std::string tail;
  } cases[] = {
      {"no texts", {}, ""},
      {"album only", {"Album", "The Band", {}}, "; \"Album\" by The Band"},
      {"a performer alone", {"", "The Band", {}}, "; by The Band"},
      {"the track by the album's performer",
       {"Album", "The Band", {{}, {"One", ""}, {"Two", "The Band"}}},
       "; \"Album\" by The Band; track 2 \"Two\""},
      {"a guest on the track",
       {"Album", "The Band", {{}, {}, {"Two", "Guest"}}},
       "; \"Album\" by The Band; track 2 \"Two\" by Guest"},
      {"texts for other tracks only", {"", "", {{}, {"One", ""}}}, ""},
  };
  for (const auto& c : cases) {
    EngineStatus s = Playing();
    s.text = c.text;
    EXPECT_EQ("mscdex: " + DescribeDrive(s, 3), base + c.tail) << c.what;
  }
  EngineStatus one = Playing();
  one.tracks = 1;
  EXPECT_NE(DescribeDrive(one, 3).find("; 1 track, "), std::string::npos);
  EXPECT_EQ(DescribeDrive(EngineStatus{}, 3), "no disc in drive D:, tray open");

  // An output that has ended says so last, after what the drive goes on doing.
  EngineStatus ended = Playing();
  ended.text = {"Album", "The Band", {}};
  ended.outputEnded = "file size limit";
  EXPECT_EQ("mscdex: " + DescribeDrive(ended, 3), base + "; \"Album\" by The Band; output ended: file size limit");
  // Without a disc there is no position or title to give, yet the ended output is still reported.
  EngineStatus empty;
  empty.outputEnded = "disk full";
  EXPECT_EQ(DescribeDrive(empty, 3), "no disc in drive D:, tray open; output ended: disk full");
}

}  // namespace
}  // namespace kesp::drive
