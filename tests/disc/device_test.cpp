#include <cdio/paranoia/cdda.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "drive/cd_drive.h"
#include "drive/disc.h"
#include "drive/read_ahead.h"
#include "fixture.h"

namespace kesp::drive {
namespace {

TEST(CdioDrive, AMissingDriveIsWaitedForAndSaysSo) {
  testing_support::ScratchDir dir;
  testing_support::WriteText(dir / "plain-file", "not a drive");
  const std::string missing = dir / "sr7";
  auto drive = OpenCdioDrive(missing, kDefaultSpeed);
  EXPECT_EQ(drive->Name(), missing);
  EXPECT_EQ(drive->Status(), MediaStatus::kNoDrive);
  const Result<std::unique_ptr<DriveMedium>> medium = drive->OpenMedium();
  ASSERT_FALSE(medium);
  EXPECT_EQ(medium.error(), "no CD drive at " + missing);
  for (const Result<void>& moved : {drive->Eject(), drive->CloseTray()}) {
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().find('\n'), std::string::npos) << moved.error();
  }

  // A path that is there but no drive: libcdio, asked to read it, says why.
  auto file = OpenCdioDrive(dir / "plain-file", kDefaultSpeed);
  const Result<std::unique_ptr<DriveMedium>> read = file->OpenMedium();
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("plain-file"), std::string::npos) << read.error();
}

TEST(CdioDrive, TheFirstDriveEitherAnswersSoundlyOrIsWaitedFor) {
  auto drive = OpenCdioDrive("", kMaxSpeed);
  if (drive->Status() == MediaStatus::kNoDrive) {
    const Result<std::unique_ptr<DriveMedium>> medium = drive->OpenMedium();
    ASSERT_FALSE(medium);
    EXPECT_EQ(medium.error(), "no CD drive found");
  } else if (const Result<std::unique_ptr<DriveMedium>> medium = drive->OpenMedium()) {
    EXPECT_EQ(CheckToc((*medium)->GetToc()).error(), "");
  } else {
    EXPECT_FALSE(medium.error().empty());
  }
}

TEST(Speed, ParsesWholeMultiplesAndMax) {
  const Result<int> eight = ParseSpeed("8");
  ASSERT_TRUE(eight) << eight.error();
  EXPECT_EQ(*eight, 8);
  const Result<int> max = ParseSpeed("max");
  ASSERT_TRUE(max) << max.error();
  EXPECT_EQ(*max, kMaxSpeed);
  EXPECT_EQ(SpeedName(kMaxSpeed), "max");
  EXPECT_EQ(SpeedName(4), "4×");
  for (const char* bad : {"", "0", "65", "4x", "-2", "fast"}) {
    const Result<int> speed = ParseSpeed(bad);
    ASSERT_FALSE(speed) << bad;
    EXPECT_NE(speed.error().find("bad speed"), std::string::npos) << speed.error();
  }
}

// Frames of noise-like samples, which paranoia's overlap checks can only
// match where they truly are (a ramp would match itself anywhere).
std::vector<int16_t> Noise(uint32_t frames, uint32_t seed) {
  std::vector<int16_t> pcm(size_t{frames} * kSamplesPerFrame * 2);
  for (int16_t& v : pcm) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(seed >> 16);
  }
  return pcm;
}

void WriteBin(const std::string& path, const std::vector<int16_t>& pcm) {
  std::ofstream bin(path, std::ios::binary);
  for (int16_t v : pcm) bin.put(static_cast<char>(v & 0xFF)).put(static_cast<char>((v >> 8) & 0xFF));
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

  std::unique_ptr<ReadAheadDisc> Open(const std::string& cue, int testFlags = 0) {
    Result<std::unique_ptr<DriveMedium>> medium = OpenCdioImageDrive(dir_ / cue, testFlags)->OpenMedium();
    EXPECT_TRUE(medium) << medium.error();
    if (!medium) return nullptr;
    return std::make_unique<ReadAheadDisc>(std::move(medium).value(), "drive " + dir_ / cue);
  }

  testing_support::ScratchDir dir_;
};

// The real-drive code, on an image through libcdio's image driver and read
// ahead as the service reads a drive, gives the table of contents and the
// samples that the CUE image source gives.
TEST_F(DeviceOnImage, TableOfContentsAndPlayedFramesAreTheImages) {
  auto drive = Open("disc.cue");
  ASSERT_NE(drive, nullptr);
  auto loaded = LoadCueImage(dir_ / "disc.cue");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  auto image = std::move(loaded).value();
  const Toc& toc = drive->GetToc();
  EXPECT_EQ(CheckToc(toc).error(), "");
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
  // start of track 2, one running past the lead-out into silence, and one
  // longer than the whole read-ahead.
  const struct {
    uint32_t frame, count;
  } reads[] = {{150, 4},   {154, 5}, {159, 30}, {160, 3}, {150 + 7 * 75 - 3, 10}, {150 + 1500 - 2, 5},
               {200, 700}};
  for (const auto& r : reads) {
    bool ok = false;
    const std::vector<int16_t> got = testing_support::Read(*drive, r.frame, r.count, &ok);
    EXPECT_TRUE(ok) << r.frame;
    EXPECT_EQ(got, testing_support::Read(*image, r.frame, r.count)) << "frames from " << r.frame;
    EXPECT_FALSE(testing_support::IsSilent(got)) << r.frame;
  }
  EXPECT_TRUE(drive->Damage().empty());

  const DiscText text = drive->Text();
  EXPECT_EQ(text.title, "Test Album");
  EXPECT_EQ(text.performer, "Test Band");
  ASSERT_GE(text.tracks.size(), 3u);
  EXPECT_EQ(text.tracks[1].title, "First");
  EXPECT_EQ(text.tracks[2].title, "Second");
}

TEST_F(DeviceOnImage, AnImageLibcdioCannotReadSaysSo) {
  testing_support::WriteText(dir_ / "bad.cue", "this is no sheet\n");
  const Result<std::unique_ptr<DriveMedium>> medium = OpenCdioImageDrive(dir_ / "bad.cue")->OpenMedium();
  ASSERT_FALSE(medium);
  EXPECT_NE(medium.error().find("bad.cue"), std::string::npos) << medium.error();
  const Result<void> ejected = OpenCdioImageDrive(dir_ / "bad.cue")->Eject();
  ASSERT_FALSE(ejected);
  EXPECT_EQ(ejected.error(), "an image has no tray to open");
}

// A hidden track lies in track 1's pregap; an Enhanced CD has a data track
// after its audio; a data disc has no audio at all.
TEST_F(DeviceOnImage, MixedAndOddDiscs) {
  // libcdio's image driver finds the BIN file by the sheet's name.
  const std::vector<int16_t> audio = Noise(900, 11);
  WriteBin(dir_ / "hidden.bin", audio);
  WriteBin(dir_ / "enhanced.bin", audio);
  {
    std::ofstream(dir_ / "enhanced.bin", std::ios::binary | std::ios::app) << std::string(size_t{300} * kBytesPerFrame, '\x5a');
    std::ofstream(dir_ / "data.bin", std::ios::binary) << std::string(size_t{300} * kBytesPerFrame, '\x5a');
  }
  testing_support::WriteText(dir_ / "hidden.cue",
                             "FILE \"hidden.bin\" BINARY\n"
                             "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:04:00\n"
                             "  TRACK 02 AUDIO\n    INDEX 01 00:08:00\n");
  testing_support::WriteText(dir_ / "enhanced.cue",
                             "FILE \"enhanced.bin\" BINARY\n"
                             "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n    INDEX 01 00:06:00\n"
                             "  TRACK 03 MODE1/2352\n    INDEX 01 00:12:00\n");
  testing_support::WriteText(dir_ / "data.cue",
                             "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");

  // The hidden track plays from the start of the program area.
  auto hidden = Open("hidden.cue");
  ASSERT_NE(hidden, nullptr);
  ASSERT_EQ(hidden->GetToc().tracks.size(), 2u);
  EXPECT_EQ(hidden->GetToc().tracks[0].start, 150u + 4 * 75);
  std::vector<int16_t> got = testing_support::Read(*hidden, 150, 4 * 75);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), audio.begin())) << "the hidden track is the image's audio";

  auto enhanced = Open("enhanced.cue");
  ASSERT_NE(enhanced, nullptr);
  const Toc& toc = enhanced->GetToc();
  ASSERT_EQ(toc.tracks.size(), 3u);
  EXPECT_TRUE(toc.tracks[1].audio);
  EXPECT_FALSE(toc.tracks[2].audio);
  got = testing_support::Read(*enhanced, 150 + 6 * 75, 75);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), audio.begin() + size_t{6 * 75} * kSamplesPerFrame * 2));
  EXPECT_TRUE(testing_support::IsSilent(testing_support::Read(*enhanced, toc.tracks[2].start, 20)))
      << "a data track never plays as sound";

  const Result<std::unique_ptr<DriveMedium>> medium = OpenCdioImageDrive(dir_ / "data.cue")->OpenMedium();
  ASSERT_FALSE(medium);
  EXPECT_EQ(medium.error(), "no audio disc in " + dir_ / "data.cue" + " (it holds data tracks only)");
}

// Paranoia's own fault injection, set on the opened drive: jitter of three
// sizes, which it puts right, and an underrun at the end of the disc, which
// defeats it. The sound is the image's wherever paranoia recovers, and
// every sector that differs is one it counted as concealed. The injection
// draws on libc's drand48(), seeded here so that each case is the same run:
// under some seeds paranoia leaves a jittered sector wrong without a word of
// it, which no count can show.
TEST_F(DeviceOnImage, ParanoiaFaultInjection) {
  const uint32_t frames = 300;
  const std::vector<int16_t> pcm = Noise(frames, 2024);
  WriteBin(dir_ / "noise.bin", pcm);
  testing_support::WriteText(dir_ / "noise.cue", "FILE \"noise.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");

  const struct {
    int flags;
    bool recovers;
  } cases[] = {{CDDA_TEST_JITTER_SMALL, true},
               {CDDA_TEST_JITTER_LARGE, true},
               {CDDA_TEST_JITTER_MASSIVE, true},
               {CDDA_TEST_UNDERRUN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    ::srand48(1);
    Result<std::unique_ptr<DriveMedium>> opened = OpenCdioImageDrive(dir_ / "noise.cue", c.flags)->OpenMedium();
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<DriveMedium> medium = std::move(opened).value();
    std::set<uint32_t> concealed, differing;
    uint32_t repaired = 0;
    std::vector<int16_t> sector(size_t{kSamplesPerFrame} * 2);
    for (uint32_t f = 0; f < frames; ++f) {
      const SectorRead read = medium->ReadAudio(150 + f, 1, sector.data());
      EXPECT_TRUE(read.ok);
      concealed.insert(read.concealed.begin(), read.concealed.end());
      repaired += read.repaired;
      if (!std::equal(sector.begin(), sector.end(), pcm.begin() + size_t{f} * kSamplesPerFrame * 2))
        differing.insert(150 + f);
    }
    EXPECT_TRUE(std::includes(concealed.begin(), concealed.end(), differing.begin(), differing.end()))
        << differing.size() << " sectors differ, " << concealed.size() << " concealed";
    if (c.recovers) {
      EXPECT_GT(repaired, 0u) << "the jitter was there and put right";
      EXPECT_TRUE(differing.empty());
      EXPECT_TRUE(concealed.empty());
    } else {
      EXPECT_FALSE(differing.empty()) << "the underrun defeats paranoia near the end";
    }

    // Read ahead as the service reads, the same damage counts on its track.
    ::srand48(1);
    auto disc = Open("noise.cue", c.flags);
    ASSERT_NE(disc, nullptr);
    testing_support::Read(*disc, 150, frames);
    const auto damage = disc->Damage();
    if (concealed.empty()) {
      EXPECT_TRUE(damage.empty());
    } else {
      ASSERT_EQ(damage.size(), 1u);
      EXPECT_EQ(damage[0].track, 1);
      EXPECT_GT(damage[0].concealed, 0u);
    }
  }
}

}  // namespace
}  // namespace kesp::drive
