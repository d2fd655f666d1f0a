// Album folders as discs, with fixtures made by sox and flac at test time,
// as a user's own files are made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "drive/disc_id.h"
#include "fixture.h"

namespace kesp::drive {
namespace {

using testing_support::ScratchDir;

void Shell(const std::string& command) {
  ASSERT_EQ(std::system((command + " 2>&1").c_str()), 0) << command;
}

// A WAVE file of `seconds` of a tone at `rate` Hz.
void Tone(const std::string& path, double seconds, int rate = 44100) {
  Shell("sox -D -n -r " + std::to_string(rate) + " -c 2 -b 16 '" + path + "' synth " + std::to_string(seconds) +
      " sine 440 vol 0.1");
}

// A FLAC file of `seconds` of a tone with the given Vorbis comments.
void TaggedFlac(const std::string& path, double seconds, const std::vector<std::string>& tags) {
  const std::string wav = path + ".tmp.wav";
  Tone(wav, seconds);
  std::string command = "flac -s -f -o '" + path + "'";
  for (const std::string& t : tags) command += " --tag='" + t + "'";
  Shell(command + " '" + wav + "'");
  std::filesystem::remove(wav);
}

std::vector<uint32_t> Starts(const DiscSource& disc) {
  std::vector<uint32_t> starts;
  for (const TocTrack& t : disc.GetToc().tracks) starts.push_back(t.start);
  starts.push_back(disc.GetToc().leadOut);
  return starts;
}

TEST(AlbumFolder, MakesADiscOrSaysWhyNot) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> make;
    std::vector<uint32_t> starts;  // track starts and the lead-out, when it makes a disc
    std::vector<std::string> titles;
    const char* error;  // part of the message, when it does not
  };
  const Case cases[] = {
      {"names in natural order, other files left alone",
       [](const ScratchDir& d) {
         Tone(d / "10 ten.wav", 3);
         Tone(d / "2 two.wav", 2);
         Tone(d / "1 one.wav", 1);
         testing_support::WriteText(d / "notes.txt", "not audio");
         testing_support::WriteText(d / "cover.jpg", "\xFF\xD8\xFF not really");
         testing_support::WriteText(d / ".hidden.wav", "hidden");
       },
       {150, 225, 375, 600}, {"", "", ""}, nullptr},
      {"track-number tags over names, titles from the tags",
       [](const ScratchDir& d) {
         TaggedFlac(d / "a.flac", 2, {"TRACKNUMBER=2", "TITLE=Second", "ARTIST=Band", "ALBUM=Record"});
         TaggedFlac(d / "b.flac", 1, {"TRACKNUMBER=1/2", "TITLE=First", "ARTIST=Band", "ALBUM=Record"});
       },
       {150, 225, 375}, {"First", "Second"}, nullptr},
      {"names again when two files share a number",
       [](const ScratchDir& d) {
         TaggedFlac(d / "1.flac", 1, {"TRACKNUMBER=5", "TITLE=One"});
         TaggedFlac(d / "2.flac", 2, {"TRACKNUMBER=5", "TITLE=Two"});
       },
       {150, 225, 375}, {"One", "Two"}, nullptr},
      {"a length that is no whole frame is padded to the next",
       [](const ScratchDir& d) {
         Tone(d / "1.wav", 1.005);
         Tone(d / "2.wav", 1);
       },
       {150, 226, 301}, {"", ""}, nullptr},
      {"no audio", [](const ScratchDir& d) { testing_support::WriteText(d / "readme.txt", "words"); }, {}, {},
       "holds no audio files"},
      {"another sample rate is resampled",
       [](const ScratchDir& d) {
         Tone(d / "1.wav", 1);
         Tone(d / "2.wav", 2, 48000);
         Tone(d / "3.wav", 1, 22050);
       },
       {150, 225, 375, 450}, {"", "", ""}, nullptr},
      {"a rate too low to play",
       [](const ScratchDir& d) {
         Tone(d / "1.wav", 1);
         Tone(d / "2.wav", 1, 4000);
       },
       {}, {}, "2.wav has a sample rate of 4000 Hz; an album folder takes 8000 to 192000 Hz"},
      {"more channels than a CD",
       [](const ScratchDir& d) { Shell("sox -D -n -r 44100 -c 6 -b 16 '" + d / "1.wav" + "' synth 1 sine 440"); },
       {}, {}, "1.wav has 6 channels; CD audio needs 1 or 2"},
      {"more than 99 tracks",
       [](const ScratchDir& d) {
         Tone(d / "0.wav", 0.1);
         for (int i = 1; i <= 99; ++i)
           std::filesystem::copy_file(d / "0.wav", d / (std::to_string(i) + ".wav"));
       },
       {}, {}, "at most 99 tracks"},
      {"more than 99:59 of music",
       [](const ScratchDir& d) {
         // 50 minutes of silence twice; flac packs it small and fast.
         Shell("head -c 529200000 /dev/zero | flac -s -f -0 --force-raw-format --endian=little --sign=signed"
             " --channels=2 --bps=16 --sample-rate=44100 -o '" + d / "1.flac" + "' -");
         std::filesystem::copy_file(d / "1.flac", d / "2.flac");
       },
       {}, {}, "more music than a disc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    c.make(dir);
    auto loaded = LoadAlbumFolder(dir.path().string());
    const std::string error = loaded.ok() ? "" : loaded.error();
    const std::unique_ptr<DiscSource> disc = loaded.ok() ? std::move(loaded).value() : nullptr;
    if (c.error) {
      EXPECT_EQ(disc, nullptr);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_NE(disc, nullptr) << error;
    EXPECT_EQ(CheckToc(disc->GetToc()).error(), "");
    EXPECT_EQ(Starts(*disc), c.starts);
    const DiscText text = disc->Text();
    ASSERT_EQ(text.tracks.size(), c.titles.size() + 1);
    for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(text.tracks[i + 1].title, c.titles[i]);
  }
}

TEST(AlbumFolder, TheAlbumIsWhatTheFilesAgreeOn) {
  ScratchDir dir;
  TaggedFlac(dir / "1.flac", 1, {"TITLE=One", "ARTIST=Anna", "ALBUM=Together"});
  TaggedFlac(dir / "2.flac", 1, {"TITLE=Two", "ARTIST=Ben", "ALBUM=Together"});
  auto loaded = LoadAlbumFolder(dir.path().string());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const std::unique_ptr<DiscSource> disc = std::move(loaded).value();
  const DiscText text = disc->Text();
  EXPECT_EQ(text.title, "Together");
  EXPECT_EQ(text.performer, "");  // a compilation: each track has its own
  EXPECT_EQ(text.tracks[1].performer, "Anna");
  EXPECT_EQ(text.tracks[2].performer, "Ben");
  EXPECT_EQ(disc->Describe(), "album folder " + dir.path().string());
}

TEST(AlbumFolder, PlaysEachFileStraightIntoTheNext) {
  ScratchDir dir;
  // Pattern files, whose every sample tells its file and place: 2 s, then
  // 1 s and half a frame, then 1 s.
  testing_support::WriteSound(dir / "1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 2 * 44100);
  testing_support::WriteSound(dir / "2.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100 + 294);
  testing_support::WriteSound(dir / "3.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100);
  auto loaded = LoadAlbumFolder(dir.path().string());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const std::unique_ptr<DiscSource> disc = std::move(loaded).value();
  EXPECT_EQ(Starts(*disc), (std::vector<uint32_t>{150, 300, 376, 451}));
  // The last frame of track 1, track 2's first, its padded last one, and
  // track 3's first, read in one call.
  bool ok = false;
  const std::vector<int16_t> v = testing_support::Read(*disc, 299, 78, &ok);
  ASSERT_TRUE(ok);
  const size_t perFrame = kSamplesPerFrame * 2;
  EXPECT_EQ(std::vector<int16_t>(v.begin(), v.begin() + perFrame),
            testing_support::Pattern(1, 149 * kSamplesPerFrame, kSamplesPerFrame));
  EXPECT_EQ(std::vector<int16_t>(v.begin() + perFrame, v.begin() + 2 * perFrame),
            testing_support::Pattern(2, 0, kSamplesPerFrame));
  const size_t lastOfTwo = 76 * perFrame;  // frame 375: 294 pairs of file 2, then silence
  EXPECT_EQ(std::vector<int16_t>(v.begin() + lastOfTwo, v.begin() + lastOfTwo + 294 * 2),
            testing_support::Pattern(2, 75 * kSamplesPerFrame, 294));
  EXPECT_TRUE(testing_support::IsSilent(v, lastOfTwo + 294 * 2, lastOfTwo + perFrame));
  EXPECT_EQ(std::vector<int16_t>(v.begin() + 77 * perFrame, v.end()), testing_support::Pattern(3, 0, kSamplesPerFrame));
  // The lead-in before the first track is silence.
  EXPECT_TRUE(testing_support::IsSilent(testing_support::Read(*disc, 100, 50)));
}

// Zero crossings of the left channel from rising to falling, and its peak.
void Measure(const std::vector<int16_t>& v, size_t from, size_t to, int& cycles, int& peak) {
  cycles = 0;
  peak = 0;
  for (size_t i = from + 2; i < to; i += 2) {
    if (v[i - 2] >= 0 && v[i] < 0) ++cycles;
    peak = std::max(peak, std::abs(static_cast<int>(v[i])));
  }
}

TEST(AlbumFolder, ResampledTracksKeepTheirPitchAndLevel) {
  ScratchDir dir;
  // 1 kHz at half scale, 2 s: at 48 kHz as WAVE, and as Opus, which
  // libsndfile always decodes at 48 kHz, with a title in its tags.
  Shell("sox -D -n -r 48000 -c 2 -b 16 '" + dir / "1.wav" + "' synth 2 sine 1000 vol 0.5");
  {
    SF_INFO in{}, out{};
    SNDFILE* wav = sf_open((dir / "1.wav").c_str(), SFM_READ, &in);
    ASSERT_NE(wav, nullptr);
    out.samplerate = 48000;
    out.channels = 2;
    out.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    SNDFILE* opus = sf_open((dir / "2.opus").c_str(), SFM_WRITE, &out);
    ASSERT_NE(opus, nullptr) << sf_strerror(nullptr);
    sf_set_string(opus, SF_STR_TITLE, "Opus Song");
    std::vector<float> all(static_cast<size_t>(in.frames) * 2);
    sf_readf_float(wav, all.data(), in.frames);
    sf_writef_float(opus, all.data(), in.frames);
    sf_close(opus);
    sf_close(wav);
  }
  auto loaded = LoadAlbumFolder(dir.path().string());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const std::unique_ptr<DiscSource> disc = std::move(loaded).value();
  ASSERT_EQ(disc->GetToc().tracks.size(), 2u);
  EXPECT_EQ(disc->Text().tracks[2].title, "Opus Song");
  for (const TocTrack& t : disc->GetToc().tracks) {
    SCOPED_TRACE(t.number);
    // Read as the audio thread reads: 50 ms at a time, one after the other.
    std::vector<int16_t> v;
    for (uint32_t f = 0; f < 150; f += 3) {
      const std::vector<int16_t> part = testing_support::Read(*disc, t.start + f, 3);
      v.insert(v.end(), part.begin(), part.end());
    }
    int cycles = 0, peak = 0;
    // The middle second: 1000 cycles at 44.1 kHz, at the level it had.
    Measure(v, 44100, 3 * 44100, cycles, peak);
    EXPECT_NEAR(cycles, 1000, 2);
    EXPECT_NEAR(peak, 16384, 800);
  }
  // A seek lands in the tone too, not in silence.
  const std::vector<int16_t> sought = testing_support::Read(*disc, disc->GetToc().tracks[0].start + 100, 3);
  int cycles = 0, peak = 0;
  Measure(sought, 0, sought.size(), cycles, peak);
  EXPECT_GT(peak, 12000);
}

}  // namespace
}  // namespace kesp::drive
