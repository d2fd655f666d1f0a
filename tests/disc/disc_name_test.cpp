// The one grammar of disc names, as mscdex's command line and verbs and
// kesp-replay's --disc and insert all read it.
#include "drive/disc_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesp::drive {
namespace {

// One row of the table: name and bare go into ParseDiscName, the rest is what must come back.
// pathOrError does double duty, so an accepted name that carries no path, such as demo, leaves it
// empty, and a refused one holds the whole message.
struct NameCase {
  const char* name;
  BareName bare;
  bool ok;
  DiscKind kind;              // when ok
  std::vector<double> seconds;  // when ok and kTracks
  std::string pathOrError;    // the path when ok, else the error
};

TEST(DiscName, ReadsEveryFormAndRefusesTheRest) {
  // At 75 frames a second 0.02 s is 1.5 frames and passes, while 0.01 s is 0.75, less than one
  // frame, and is refused; 5940 s is exactly 99 minutes and still fits. a.cue stands twice, since
  // bare decides whether a name without a prefix is an image path or unknown.
  const std::vector<NameCase> cases = {
      {"demo", BareName::kRefused, true, DiscKind::kDemo, {}, ""},
      {"none", BareName::kRefused, true, DiscKind::kNone, {}, ""},
      {"tracks:10,20.5,30", BareName::kRefused, true, DiscKind::kTracks, {10, 20.5, 30}, ""},
      {"tracks:0.02", BareName::kRefused, true, DiscKind::kTracks, {0.02}, ""},
      {"image:/discs/a.cue", BareName::kRefused, true, DiscKind::kImage, {}, "/discs/a.cue"},
      {"device:/dev/sr1", BareName::kRefused, true, DiscKind::kDevice, {}, "/dev/sr1"},
      {"device:", BareName::kRefused, true, DiscKind::kDevice, {}, ""},
      {"a.cue", BareName::kImage, true, DiscKind::kImage, {}, "a.cue"},
      {"a.cue", BareName::kRefused, false, {}, {}, "unknown disc \"a.cue\""},
      // The same faults are refused whoever reads the name.
      {"tracks:10,20,", BareName::kImage, false, {}, {}, "bad track length \"\" (seconds, e.g. 10,20,30)"},
      {"tracks:10,,20", BareName::kRefused, false, {}, {}, "bad track length \"\" (seconds, e.g. 10,20,30)"},
      {"tracks:", BareName::kImage, false, {}, {}, "bad track length \"\" (seconds, e.g. 10,20,30)"},
      {"tracks:10,x", BareName::kRefused, false, {}, {}, "bad track length \"x\" (seconds, e.g. 10,20,30)"},
      {"tracks:0", BareName::kImage, false, {}, {}, "bad track length \"0\" (seconds, e.g. 10,20,30)"},
      {"tracks:-5", BareName::kRefused, false, {}, {}, "bad track length \"-5\" (seconds, e.g. 10,20,30)"},
      {"tracks:nan", BareName::kRefused, false, {}, {}, "bad track length \"nan\" (seconds, e.g. 10,20,30)"},
      {"tracks:inf", BareName::kRefused, false, {}, {}, "bad track length \"inf\" (seconds, e.g. 10,20,30)"},
      {"tracks:0.01", BareName::kRefused, false, {}, {}, "bad track length \"0.01\" (seconds, e.g. 10,20,30)"},
      {"tracks:6000", BareName::kImage, false, {}, {}, "the tracks are longer than 99 minutes together"},
      {"tracks:5940", BareName::kImage, true, DiscKind::kTracks, {5940}, ""},
  };
  for (const NameCase& c : cases) {
    const Result<DiscName> got = ParseDiscName(c.name, c.bare);
    // A wrong outcome ends the test here, because the lines below read either the error or the
    // value without checking again.
    ASSERT_EQ(got.ok(), c.ok) << c.name << (got.ok() ? "" : ": " + got.error());
    if (!c.ok) {
      EXPECT_EQ(got.error(), c.pathOrError) << c.name;
      continue;
    }
    EXPECT_EQ(got->kind, c.kind) << c.name;
    EXPECT_EQ(got->seconds, c.seconds) << c.name;
    EXPECT_EQ(got->path, c.pathOrError) << c.name;
  }
}

TEST(DiscName, CountsTracksUpToNinetyNine) {
  std::string list = "1";
  // One entry to begin with and 98 appended make 99. At one second each they stay far below the
  // 99-minute limit, so the extra entry below can fail on the count alone.
  for (int i = 1; i < 99; ++i) list += ",1";
  EXPECT_TRUE(ParseTrackList(list).ok());
  const Result<std::vector<double>> tooMany = ParseTrackList(list + ",1");
  ASSERT_FALSE(tooMany.ok());
  EXPECT_EQ(tooMany.error(), "a disc holds at most 99 tracks");
}

TEST(DiscName, MakesTheDiscItNames) {
  const Result<std::unique_ptr<DiscSource>> tones = MakeDisc(*ParseDiscName("tracks:10,20"));
  ASSERT_TRUE(tones.ok()) << tones.error();
  ASSERT_NE(*tones, nullptr);
  EXPECT_EQ((*tones)->GetToc().tracks.size(), 2u);

  const Result<std::unique_ptr<DiscSource>> none = MakeDisc(*ParseDiscName("none"));
  ASSERT_TRUE(none.ok());
  // Success with a null pointer stands for no disc, so a caller has to test the pointer as well as
  // the result.
  EXPECT_EQ(*none, nullptr);

  // The name itself is well formed, hence the unchecked dereference; the failure has to come from
  // MakeDisc, which cannot open the sheet.
  const Result<std::unique_ptr<DiscSource>> missing = MakeDisc(*ParseDiscName("image:/no/such.cue"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("/no/such.cue"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace kesp::drive
