/*
 * Holds CheckToc to the rules for a table of contents, and FormatFrame to the
 * minutes:seconds:frames form in which frames are written. ThreeTracks supplies one valid table.
 * The refusal test spoils a fresh copy of it for each case and looks for the matching piece of the
 * error message, while the accepting test tries permitted extremes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "drive/disc.h"

namespace kesp::drive {
namespace {

Toc ThreeTracks() {
  Toc toc;
  toc.first = 1;
  toc.last = 3;
  // Track 2's pregap begins 150 frames, two seconds, before its start. The other two have none,
  // which the table writes as a pregap equal to the start.
  toc.tracks = {{1, 150, 150, 0, true}, {2, 9000, 8850, 0, true}, {3, 20000, 20000, 4, false}};
  toc.leadOut = 30000;
  return toc;
}

TEST(CheckToc, AcceptsSoundTables) {
  EXPECT_EQ(CheckToc(ThreeTracks()).error(), "");

  Toc fromFive = ThreeTracks();  // numbering may start above 1
  fromFive.first = 5;
  fromFive.last = 7;
  for (size_t i = 0; i < 3; ++i) fromFive.tracks[i].number = static_cast<uint8_t>(5 + i);
  EXPECT_EQ(CheckToc(fromFive).error(), "");

  Toc full;  // 99 tracks, the lead-out on the last addressable frame
  full.first = 1;
  full.last = 99;
  for (uint8_t n = 1; n <= 99; ++n) full.tracks.push_back({n, 150u + n * 100u, 150u + n * 100u, 0, true});
  full.leadOut = kMaxAddressableFrame;
  EXPECT_EQ(CheckToc(full).error(), "");
}

TEST(CheckToc, RefusesBrokenTables) {
  struct Case {
    const char* what;
    std::function<void(Toc&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"no tracks", [](Toc& t) { t.tracks.clear(); }, "no tracks"},
      {"100 tracks",
       [](Toc& t) {
         t.tracks.clear();
         // The starts run from 151 to 250, and the last number and the lead-out fit them, so the
         // message expected is the one about the count.
         for (int n = 1; n <= 100; ++n) t.tracks.push_back({static_cast<uint8_t>(n), 150u + n, 150u + n, 0, true});
         t.last = 100;
         t.leadOut = 1000;
       },
       "100 tracks, more than 99"},
      {"first number 0", [](Toc& t) { t.first = 0; }, "first track number 0"},
      {"numbers past 99",
       [](Toc& t) {
         t.first = 98;
         t.last = 100;
         for (size_t i = 0; i < 3; ++i) t.tracks[i].number = static_cast<uint8_t>(98 + i);
       },
       "run past 99"},
      {"last does not match", [](Toc& t) { t.last = 4; }, "last track number 4"},
      {"a number skipped", [](Toc& t) { t.tracks[2].number = 4; t.last = 4; }, "track 4 stands where track 3"},
      {"a number out of place", [](Toc& t) { t.tracks[1].number = 3; }, "track 3 stands where track 2"},
      {"a start going backwards", [](Toc& t) { t.tracks[2].start = t.tracks[2].pregap = 8000; },
       "track 3 starts at 01:46:50, before track 2 (02:00:00)"},
      {"pregap after start", [](Toc& t) { t.tracks[1].pregap = 9001; }, "pregap at 02:00:01, after its start"},
      {"pregap before the previous start", [](Toc& t) { t.tracks[1].pregap = 100; },
       "before the start of track 1"},
      {"lead-out on the last start", [](Toc& t) { t.leadOut = 20000; }, "lead-out 04:26:50 is not after"},
      {"lead-out before a start", [](Toc& t) { t.leadOut = 5000; }, "lead-out 01:06:50 is not after"},
      {"lead-out past 255 minutes", [](Toc& t) { t.leadOut = kMaxAddressableFrame + 1; },
       "lies past 255:59:74"},
  };
  // Times in the messages follow from the spoiled frames: 8000 = 1 * 4500 + 46 * 75 + 50 is
  // written 01:46:50.
  for (const Case& c : cases) {
    Toc toc = ThreeTracks();
    c.spoil(toc);
    const Result<void> checked = CheckToc(toc);
    ASSERT_FALSE(checked) << c.what;
    EXPECT_NE(checked.error().find(c.message), std::string::npos)
        << c.what << ": got \"" << checked.error() << "\"";
  }
}

TEST(FormatFrame, WritesMinutesSecondsFrames) {
  EXPECT_EQ(FormatFrame(0), "00:00:00");
  EXPECT_EQ(FormatFrame(150), "00:02:00");
  EXPECT_EQ(FormatFrame(61 * 4500 + 59 * 75 + 74), "61:59:74");
  // Minutes past 99 take a third digit instead of wrapping.
  EXPECT_EQ(FormatFrame(105 * 4500), "105:00:00");
}

}  // namespace
}  // namespace kesp::drive
