#include <gtest/gtest.h>

#include "drive/disc.h"
#include "fixture.h"

namespace kesp::drive {
namespace {

TEST(OpenDevice, MissingOrUnusableDrivesGiveAClearError) {
  testing_support::ScratchDir dir;
  testing_support::WriteText(dir / "plain-file", "not a drive");
  for (const std::string& path : {std::string("/nonexistent/cdrom"), dir / "plain-file"}) {
    std::string error;
    EXPECT_EQ(OpenDevice(path, error), nullptr) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(OpenDevice, TheDefaultDriveEitherOpensSoundlyOrSaysWhy) {
  std::string error;
  auto disc = OpenDevice("", error);
  if (disc == nullptr) {
    EXPECT_FALSE(error.empty());
  } else {
    EXPECT_EQ(CheckToc(disc->GetToc()), "");
    EXPECT_EQ(disc->Describe().rfind("drive ", 0), 0u);
  }
}

// A BIN/CUE image of three audio tracks (the second with a two-second
// INDEX 00 pregap) whose samples tell where they lie, with CD-Text.
class DeviceOnImage : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteRaw(dir_ / "disc.bin", 1, 1500 * kSamplesPerFrame);  // 20 s
    testing_support::WriteText(dir_ / "disc.cue",
                               "TITLE \"Test Album\"\n"
                               "PERFORMER \"Test Band\"\n"
                               "FILE \"disc.bin\" BINARY\n"
                               "  TRACK 01 AUDIO\n"
                               "    TITLE \"First\"\n"
                               "    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n"
                               "    TITLE \"Second\"\n"
                               "    INDEX 00 00:05:00\n"
                               "    INDEX 01 00:07:00\n"
                               "  TRACK 03 AUDIO\n"
                               "    INDEX 01 00:12:00\n");
  }
  testing_support::ScratchDir dir_;
};

// The real-drive source, on an image through libcdio's image driver, gives
// the table of contents and the samples that the CUE image source gives.
TEST_F(DeviceOnImage, TableOfContentsAndPlayedFramesAreTheImages) {
  std::string error;
  auto drive = OpenDeviceOnImage(dir_ / "disc.cue", error);
  ASSERT_NE(drive, nullptr) << error;
  auto loaded = LoadCueImage(dir_ / "disc.cue");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  auto image = std::move(loaded).value();
  const Toc& toc = drive->GetToc();
  EXPECT_EQ(CheckToc(toc), "");
  ASSERT_EQ(toc.tracks.size(), 3u);
  EXPECT_EQ(toc.first, 1);
  EXPECT_EQ(toc.last, 3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(toc.tracks[i].start, image->GetToc().tracks[i].start) << "track " << i + 1;
    EXPECT_TRUE(toc.tracks[i].audio);
  }
  EXPECT_EQ(toc.tracks[1].start, 150u + 7 * 75);
  EXPECT_EQ(toc.leadOut, image->GetToc().leadOut);
  EXPECT_EQ(toc.leadOut, 150u + 1500);
  EXPECT_EQ(drive->Describe(), "drive " + dir_ / "disc.cue");

  // Sequential reads as the engine makes them, a jump back, one across the
  // start of track 2, and one running past the lead-out into silence.
  const struct {
    uint32_t frame, count;
  } reads[] = {{150, 4}, {154, 5}, {159, 30}, {160, 3}, {150 + 7 * 75 - 3, 10}, {150 + 1500 - 2, 5}};
  for (const auto& r : reads) {
    bool ok = false;
    const std::vector<int16_t> got = testing_support::Read(*drive, r.frame, r.count, &ok);
    EXPECT_TRUE(ok) << r.frame;
    EXPECT_EQ(got, testing_support::Read(*image, r.frame, r.count)) << "frames from " << r.frame;
    EXPECT_FALSE(testing_support::IsSilent(got)) << r.frame;
  }

  const DiscText text = drive->Text();
  EXPECT_EQ(text.title, "Test Album");
  EXPECT_EQ(text.performer, "Test Band");
  ASSERT_GE(text.tracks.size(), 3u);
  EXPECT_EQ(text.tracks[1].title, "First");
  EXPECT_EQ(text.tracks[2].title, "Second");
}

TEST_F(DeviceOnImage, AnImageLibcdioCannotReadSaysSo) {
  testing_support::WriteText(dir_ / "bad.cue", "this is no sheet\n");
  std::string error;
  EXPECT_EQ(OpenDeviceOnImage(dir_ / "bad.cue", error), nullptr);
  EXPECT_NE(error.find("bad.cue"), std::string::npos) << error;
}

}  // namespace
}  // namespace kesp::drive
