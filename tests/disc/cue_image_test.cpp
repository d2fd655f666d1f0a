#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "drive/disc.h"
#include "fixture.h"

namespace kesp::drive {
namespace {

using testing_support::IsSilent;
using testing_support::Pattern;
using testing_support::Read;
using testing_support::ScratchDir;
using testing_support::WriteRaw;
using testing_support::WriteSound;
using testing_support::WriteText;

constexpr uint64_t kPairs = kSamplesPerFrame;  // sample pairs in a frame

std::unique_ptr<DiscSource> Load(const std::string& cue) {
  auto disc = LoadCueImage(cue);
  EXPECT_TRUE(disc.ok()) << disc.error();
  return disc.ok() ? std::move(disc).value() : nullptr;
}

// The frames read from `frame` on equal file `file`'s pattern from its frame `fileFrame`.
void ExpectFileFrames(DiscSource& disc, uint32_t frame, uint32_t count, int file, uint64_t fileFrame) {
  EXPECT_EQ(Read(disc, frame, count), Pattern(file, fileFrame * kPairs, count * kPairs))
      << "disc frame " << frame << " should hold frame " << fileFrame << " of file " << file;
}

// One BINARY file: INDEX 00 pregaps, a PREGAP, a POSTGAP and a data track.
class SingleBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteRaw(dir_ / "disc.bin", 1, 2250 * kPairs);  // 30 s
    WriteText(dir_ / "disc.cue",
              "REM made by hand\n"
              "FILE \"disc.bin\" BINARY\n"
              "  TRACK 01 AUDIO\n"
              "    TITLE \"One\"\n"
              "    INDEX 00 00:00:00\n"
              "    INDEX 01 00:02:00\n"
              "  TRACK 02 AUDIO\n"
              "    FLAGS PRE DCP\n"
              "    INDEX 00 00:10:00\n"
              "    INDEX 01 00:12:00\n"
              "  TRACK 03 AUDIO\n"
              "    PREGAP 00:03:00\n"
              "    INDEX 01 00:20:00\n"
              "    INDEX 02 00:22:00\n"
              "    POSTGAP 00:01:00\n"
              "  TRACK 04 MODE1/2352\n"
              "    INDEX 01 00:25:00\n");
  }
  ScratchDir dir_;
};

TEST_F(SingleBinary, TableOfContents) {
  auto disc = Load(dir_ / "disc.cue");
  ASSERT_NE(disc, nullptr);
  const Toc& toc = disc->GetToc();
  EXPECT_EQ(toc.first, 1);
  EXPECT_EQ(toc.last, 4);
  ASSERT_EQ(toc.tracks.size(), 4u);
  struct Want {
    uint32_t pregap, start;
    bool audio;
    uint8_t control;
  };
  // File frame 0 lands on 00:02:00. Track 3's three seconds of PREGAP silence
  // and its second of POSTGAP are not in the file and push what follows along.
  const Want want[] = {
      {150, 300, true, 0},     // 00:02:00, 00:04:00
      {900, 1050, true, 3},    // file 00:10:00 and 00:12:00
      {1650, 1875, true, 0},   // silence from file 00:20:00, which lands 3 s later
      {2325, 2325, false, 4},  // after the second of POSTGAP
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(toc.tracks[i].number, i + 1);
    EXPECT_EQ(toc.tracks[i].pregap, want[i].pregap) << "track " << i + 1;
    EXPECT_EQ(toc.tracks[i].start, want[i].start) << "track " << i + 1;
    EXPECT_EQ(toc.tracks[i].audio, want[i].audio) << "track " << i + 1;
    EXPECT_EQ(toc.tracks[i].control, want[i].control) << "track " << i + 1;
  }
  EXPECT_EQ(toc.leadOut, 2700u);
  EXPECT_EQ(disc->Describe(), "image " + (dir_ / "disc.cue"));
}

TEST_F(SingleBinary, AudioFollowsTheLayout) {
  auto disc = Load(dir_ / "disc.cue");
  ASSERT_NE(disc, nullptr);
  ExpectFileFrames(*disc, 150, 10, 1, 0);      // the pregap of track 1 is in the file
  ExpectFileFrames(*disc, 300, 3, 1, 150);     // track 1
  ExpectFileFrames(*disc, 1050, 2, 1, 900);    // track 2
  ExpectFileFrames(*disc, 1875, 5, 1, 1500);   // track 3 after its PREGAP
  ExpectFileFrames(*disc, 2249, 1, 1, 1874);   // its last frame before the POSTGAP
  EXPECT_TRUE(IsSilent(Read(*disc, 1650, 225)));  // PREGAP
  EXPECT_TRUE(IsSilent(Read(*disc, 2250, 75)));   // POSTGAP
  EXPECT_TRUE(IsSilent(Read(*disc, 2325, 375)));  // the data track
  EXPECT_TRUE(IsSilent(Read(*disc, 0, 150)));
  EXPECT_TRUE(IsSilent(Read(*disc, 2700, 30)));

  // One read across the end of track 2, the PREGAP and the start of track 3.
  const std::vector<int16_t> across = Read(*disc, 1640, 240);
  const size_t perFrame = kPairs * 2;
  const std::vector<int16_t> tail = Pattern(1, 1490 * kPairs, 10 * kPairs);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), across.begin()));
  EXPECT_TRUE(IsSilent(across, 10 * perFrame, 235 * perFrame));
  const std::vector<int16_t> head = Pattern(1, 1500 * kPairs, 5 * kPairs);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), across.begin() + 235 * perFrame));
}

TEST(CueImage, FlacSheetReadsTheDecodedSamples) {
  ScratchDir dir;
  // 20 s and a few samples, so the last frame is partly past the file's end.
  const uint64_t pairs = 1500 * kPairs + 100;
  WriteSound(dir / "album.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 7, pairs);
  WriteText(dir / "album.cue",
            "FILE \"album.flac\" FLAC\n"
            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:07:00\n    INDEX 01 00:08:30\n"
            "  TRACK 03 AUDIO\n    INDEX 01 00:15:74\n");
  auto disc = Load(dir / "album.cue");
  ASSERT_NE(disc, nullptr);
  const Toc& toc = disc->GetToc();
  ASSERT_EQ(toc.tracks.size(), 3u);
  EXPECT_EQ(toc.tracks[0].start, 150u);
  EXPECT_EQ(toc.tracks[1].pregap, 150u + 525);
  EXPECT_EQ(toc.tracks[1].start, 150u + 630);
  EXPECT_EQ(toc.tracks[2].start, 150u + 1199);
  EXPECT_EQ(toc.leadOut, 150u + 1501);
  ExpectFileFrames(*disc, 780, 4, 7, 630);
  ExpectFileFrames(*disc, 1349, 2, 7, 1199);
  ExpectFileFrames(*disc, 150, 2, 7, 0);
  // Reading backwards makes the decoder seek.
  ExpectFileFrames(*disc, 1000, 3, 7, 850);
  ExpectFileFrames(*disc, 200, 3, 7, 50);
  const std::vector<int16_t> last = Read(*disc, 150 + 1500, 1);
  const std::vector<int16_t> want = Pattern(7, 1500 * kPairs, 100);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), last.begin()));
  EXPECT_TRUE(IsSilent(last, 200));
}

// LF, CR LF and lone CR (and a mix) make the same disc; the titles keep no
// stray CR, and the line numbers in a refusal count the same lines.
TEST(CueImage, AcceptsEveryLineEnd) {
  ScratchDir dir;
  WriteRaw(dir / "disc.bin", 1, 750 * kPairs);
  const std::string lines[] = {"FILE \"disc.bin\" BINARY", "  TRACK 01 AUDIO", "    TITLE \"One\"",
                               "    INDEX 01 00:00:00", "  TRACK 02 AUDIO", "    INDEX 01 00:05:00"};
  for (const std::string end : {"\n", "\r\n", "\r", "mixed"}) {
    std::string text;
    for (size_t i = 0; i < std::size(lines); ++i)
      text += lines[i] + (end != "mixed" ? end : i % 3 == 0 ? "\r" : i % 3 == 1 ? "\r\n" : "\n");
    WriteText(dir / "disc.cue", text);
    auto loaded = LoadCueImage(dir / "disc.cue");
    ASSERT_TRUE(loaded.ok()) << "line ends of " << ::testing::PrintToString(end) << ": " << loaded.error();
    const auto& disc = *loaded;
    EXPECT_EQ(disc->GetToc().tracks.size(), 2u);
    ASSERT_GE(disc->Text().tracks.size(), 2u);
    EXPECT_EQ(disc->Text().tracks[1].title, "One");

    WriteText(dir / "bad.cue", text + "    INDEX 02 00:xx:00" + (end == "mixed" ? "\r" : end));
    const auto bad = LoadCueImage(dir / "bad.cue");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("line 7: INDEX has a bad time"), std::string::npos) << bad.error();
  }
}

TEST(CueImage, OneFilePerTrack) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "audio");
  // Track 1: 10 s + 100 samples of WAVE; track 2: AIFF whose pregap sits at the
  // end of track 1's file (as rippers write it); track 3: mono 24-bit WAVE.
  WriteSound(dir / "audio/01.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 750 * kPairs + 100);
  WriteSound(dir / "audio/02.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 300 * kPairs);
  WriteSound(dir / "audio/03 mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3, 150 * kPairs, 1);
  WriteText(dir / "set.cue",
            "FILE \"audio/01.wav\" WAVE\r\n"
            "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n    INDEX 00 00:09:00\r\n"
            "FILE \"audio/02.aiff\" AIFF\r\n    INDEX 01 00:00:00\r\n"
            "FILE \"audio/03 mono.wav\" WAVE\r\n"
            "  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n");
  auto disc = Load(dir / "set.cue");
  ASSERT_NE(disc, nullptr);
  const Toc& toc = disc->GetToc();
  ASSERT_EQ(toc.tracks.size(), 3u);
  EXPECT_EQ(toc.tracks[1].pregap, 150u + 675);
  EXPECT_EQ(toc.tracks[1].start, 150u + 751);  // the partial last frame is padded
  EXPECT_EQ(toc.tracks[2].start, 150u + 1051);
  EXPECT_EQ(toc.leadOut, 150u + 1201);

  // Across the boundary from 01.wav into 02.aiff in one read.
  const std::vector<int16_t> across = Read(*disc, 150 + 749, 3);
  const std::vector<int16_t> end1 = Pattern(1, 749 * kPairs, kPairs + 100);
  EXPECT_TRUE(std::equal(end1.begin(), end1.end(), across.begin()));
  EXPECT_TRUE(IsSilent(across, end1.size(), 2 * kPairs * 2));
  const std::vector<int16_t> start2 = Pattern(2, 0, kPairs);
  EXPECT_TRUE(std::equal(start2.begin(), start2.end(), across.begin() + 2 * kPairs * 2));

  // Mono is played on both channels; 24-bit samples arrive as their top 16 bits.
  const std::vector<int16_t> mono = Read(*disc, toc.tracks[2].start + 10, 1);
  for (uint64_t k = 0; k < kPairs; ++k) {
    ASSERT_EQ(mono[2 * k], testing_support::PatternLeft(10 * kPairs + k)) << k;
    ASSERT_EQ(mono[2 * k + 1], mono[2 * k]) << k;
  }
}

TEST(CueImage, MotorolaIsBigEndian) {
  ScratchDir dir;
  WriteRaw(dir / "be.bin", 4, 200 * kPairs, true);
  WriteText(dir / "be.cue",
            "FILE be.bin MOTOROLA\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
            " TRACK 02 AUDIO\n  INDEX 01 00:01:00\n");
  auto disc = Load(dir / "be.cue");
  ASSERT_NE(disc, nullptr);
  ExpectFileFrames(*disc, 150, 2, 4, 0);
  ExpectFileFrames(*disc, 225, 100, 4, 75);
}

// A mixed-mode file: 2048-byte data sectors first, then 2352-byte audio.
TEST(CueImage, DataSectorsOfAnotherSize) {
  ScratchDir dir;
  {
    std::ofstream out(dir / "mixed.bin", std::ios::binary);
    out << std::string(10 * 2048, '\x5A');
  }
  const std::vector<int16_t> audio = Pattern(6, 0, 20 * kPairs);
  std::ofstream(dir / "mixed.bin", std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size() * 2));
  WriteText(dir / "mixed.cue",
            "FILE mixed.bin BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"
            " TRACK 02 AUDIO\n  INDEX 01 00:00:10\n");
  auto disc = Load(dir / "mixed.cue");
  ASSERT_NE(disc, nullptr);
  const Toc& toc = disc->GetToc();
  ASSERT_EQ(toc.tracks.size(), 2u);
  EXPECT_FALSE(toc.tracks[0].audio);
  EXPECT_EQ(toc.tracks[0].control, 4);
  EXPECT_EQ(toc.tracks[1].start, 160u);
  EXPECT_EQ(toc.leadOut, 180u);
  EXPECT_TRUE(IsSilent(Read(*disc, 150, 10)));
  ExpectFileFrames(*disc, 160, 20, 6, 0);
}

// Sheets past an hour, on a sparse file with a few real frames far in.
TEST(CueImage, TimesPastAnHour) {
  ScratchDir dir;
  const std::string bin = dir / "long.bin";
  const uint64_t frames = 110ull * kFramesPerMinute;
  const int fd = ::open(bin.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(frames * kBytesPerFrame)), 0);
  // Two frames of pattern at 70:00:00 and at 105:00:00 of the file.
  for (uint64_t at : {70ull * kFramesPerMinute, 105ull * kFramesPerMinute}) {
    std::vector<int16_t> v = Pattern(5, at * kPairs, 2 * kPairs);
    ASSERT_EQ(::pwrite(fd, v.data(), v.size() * 2, static_cast<off_t>(at * kBytesPerFrame)),
              static_cast<ssize_t>(v.size() * 2));
  }
  ::close(fd);
  WriteText(dir / "long.cue",
            "FILE \"long.bin\" BINARY\n"
            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 65:30:10\n"
            "  TRACK 03 AUDIO\n    INDEX 01 70:00:00\n"
            "  TRACK 04 AUDIO\n    INDEX 00 104:59:00\n    INDEX 01 105:00:00\n");
  auto disc = Load(dir / "long.cue");
  ASSERT_NE(disc, nullptr);
  const Toc& toc = disc->GetToc();
  ASSERT_EQ(toc.tracks.size(), 4u);
  EXPECT_EQ(toc.tracks[1].start, 150u + 65 * 4500 + 30 * 75 + 10);
  EXPECT_EQ(toc.tracks[2].start, 150u + 70 * 4500);
  EXPECT_EQ(toc.tracks[3].pregap, 150u + 104 * 4500 + 59 * 75);
  EXPECT_EQ(toc.tracks[3].start, 150u + 105 * 4500);
  EXPECT_EQ(toc.leadOut, 150u + 110 * 4500);
  EXPECT_EQ(FormatFrame(toc.tracks[3].start), "105:02:00");
  ExpectFileFrames(*disc, toc.tracks[2].start, 2, 5, 70 * 4500);
  ExpectFileFrames(*disc, toc.tracks[3].start, 2, 5, 105 * 4500);
}

TEST(CueImage, RefusesBrokenImagesWithOneLine) {
  ScratchDir dir;
  WriteRaw(dir / "ten.bin", 1, 750 * kPairs);  // 10 s
  WriteText(dir / "empty.bin", "");
  WriteSound(dir / "48k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 2, 48000);
  WriteText(dir / "noise.wav", "this is not a sound file at all, not even close");
  std::filesystem::create_directory(dir / "folder.bin");
  // Neither a FIFO nor an endless device may hold the loader up.
  ASSERT_EQ(mkfifo((dir / "fifo.cue").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.cue");
  std::string hundred = "FILE ten.bin BINARY\n";
  for (int n = 1; n <= 100; ++n) hundred += "TRACK " + std::to_string(n) + " AUDIO\nINDEX 01 " + std::to_string(n) + "\n";

  const std::string ok = "FILE ten.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n";
  struct Case {
    const char* name;
    std::string sheet;  // empty: the sheet is not written at all
    const char* message;
  };
  const Case cases[] = {
      {"missing.cue", "", "cannot open the CUE sheet"},
      {"nofile.cue", "FILE nothere.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n",
       "FILE \"nothere.bin\": cannot open"},
      {"dir.cue", "FILE folder.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "not a regular file"},
      {"fifo.cue", "", "not a regular file"},
      {"zero.cue", "", "not a regular file"},
      {"fifofile.cue", "FILE fifo.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "not a regular file"},
      {"beyond.cue", ok + " TRACK 02 AUDIO\n  INDEX 01 00:10:01\n", "beyond the end of \"ten.bin\""},
      {"rate.cue", "FILE 48k.wav WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "48000 Hz"},
      {"noise.cue", "FILE noise.wav WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "cannot decode"},
      {"notracks.cue", "FILE ten.bin BINARY\n", "no tracks"},
      {"blank.cue", "\n\n", "no tracks"},
      {"hundred.cue", hundred, "100 tracks, more than 99"},
      {"badmode.cue", ok + " TRACK 02 SOUND\n  INDEX 01 00:05:00\n", "libcue cannot parse"},
      {"badtime.cue", ok + " TRACK 02 AUDIO\n  INDEX 01 00:61:00\n", "line 5: INDEX has a bad time"},
      {"noindex.cue", ok + " TRACK 02 AUDIO\n TRACK 03 AUDIO\n  INDEX 01 00:05:00\n", "track 2 has no INDEX 01"},
      {"backwards.cue", ok + " TRACK 02 AUDIO\n  INDEX 01 00:05:00\n TRACK 03 AUDIO\n  INDEX 01 00:04:00\n",
       "lies before"},
      {"type.cue", "FILE ten.bin OGG\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "unknown FILE type"},
      {"notfirst.cue", "FILE ten.bin BINARY\n TRACK 01 AUDIO\n  INDEX 02 00:00:00\n  INDEX 01 00:01:00\n",
       "before its INDEX 01"},
      {"emptyfile.cue", "FILE empty.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "lead-out"},
      {"numbers.cue", ok + " TRACK 03 AUDIO\n  INDEX 01 00:05:00\n", "track 3 stands where track 2"},
      {"binary.cue", std::string("FILE\0\x01\x02", 7), "not a CUE sheet"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    if (!c.sheet.empty()) WriteText(path, c.sheet);
    const auto refused = LoadCueImage(path);
    ASSERT_FALSE(refused.ok()) << c.name;
    const std::string& error = refused.error();
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": got \"" << error << "\"";
    EXPECT_EQ(error.rfind(path, 0), 0u) << c.name << " does not name the sheet: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
}

// The sheet's TITLE and PERFORMER lines, for the album (before the first
// TRACK) and for each track, by track number; a sheet starting at track 2
// keeps the numbers.
TEST(CueImage, TitlesAndPerformersFromTheSheet) {
  ScratchDir dir;
  WriteRaw(dir / "disc.bin", 1, 300 * kPairs);
  WriteText(dir / "disc.cue",
            "PERFORMER \"The Band\"\n"
            "TITLE \"Album \x1b[31mRed\"\n"
            "FILE \"disc.bin\" BINARY\n"
            "  TRACK 02 AUDIO\n"
            "    TITLE \"Opening\"\n"
            "    INDEX 01 00:00:00\n"
            "  TRACK 03 AUDIO\n"
            "    INDEX 01 00:02:00\n"
            "  TRACK 04 AUDIO\n"
            "    TITLE \"Caf\xe9\"\n"
            "    PERFORMER \"Guest\"\n"
            "    INDEX 01 00:03:00\n");
  auto disc = Load(dir / "disc.cue");
  ASSERT_NE(disc, nullptr);
  const DiscText text = disc->Text();
  EXPECT_EQ(text.performer, "The Band");
  EXPECT_EQ(text.title, "Album [31mRed") << "no escape reaches the terminal";
  ASSERT_EQ(text.tracks.size(), 5u);
  EXPECT_EQ(text.tracks[2].title, "Opening");
  EXPECT_EQ(text.tracks[2].performer, "");
  EXPECT_EQ(text.tracks[3].title, "");
  EXPECT_EQ(text.tracks[4].title, "Caf\xc3\xa9") << "Latin-1 becomes UTF-8";
  EXPECT_EQ(text.tracks[4].performer, "Guest");

  WriteText(dir / "plain.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  auto plain = Load(dir / "plain.cue");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Text().title, "");
  EXPECT_TRUE(plain->Text().tracks.empty());
}

// Bytes read from files by this process so far (the kernel's count).
uint64_t BytesReadByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// Loading an image opens its sound files and reads their headers, nothing
// more: the audio is decoded as it plays. (A float-to-int scaling command set
// on integer data made libsndfile read the whole file for its peak first.)
// Float files are still scaled into range rather than wrapped.
TEST(CueImage, LoadingReadsNoAudioAndFloatFilesStayInRange) {
  ScratchDir dir;
  const uint64_t pairs = 60 * 44100;  // 60 s: 10 MB of WAV, 5 MB or so of FLAC
  WriteSound(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, pairs);
  WriteSound(dir / "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, pairs);
  for (const std::string name : {"long.wav", "long.flac"}) {
    const std::string kind = name == "long.wav" ? "WAVE" : "FLAC";
    WriteText(dir / "long.cue", "FILE \"" + name + "\" " + kind + "\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const uint64_t before = BytesReadByThisProcess();
    auto disc = Load(dir / "long.cue");
    const uint64_t read = BytesReadByThisProcess() - before;
    ASSERT_NE(disc, nullptr);
    EXPECT_LT(read, 512u * 1024) << name << ": the load read " << read << " bytes";
    ExpectFileFrames(*disc, 150 + 4000, 3, name == "long.wav" ? 1 : 2, 4000);
  }

  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open((dir / "loud.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> loud(kPairs * 2);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 == 0 ? 1.5f : -0.5f;
  sf_writef_float(f, loud.data(), kPairs);
  sf_close(f);
  WriteText(dir / "loud.cue", "FILE \"loud.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  auto disc = Load(dir / "loud.cue");
  ASSERT_NE(disc, nullptr);
  const std::vector<int16_t> pcm = Read(*disc, 150, 1);
  // libsndfile scales by the file's peak: 1.5 comes near full scale, not
  // wrapped round to a negative value, and -0.5 keeps its third of it.
  EXPECT_GE(pcm[0], 32000) << "not wrapped";
  EXPECT_NEAR(pcm[1], -pcm[0] / 3, 2);
}

}  // namespace
}  // namespace kesp::drive
