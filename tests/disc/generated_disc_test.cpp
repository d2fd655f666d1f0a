/*
 * Judges the two generated discs by reading their samples back and measuring them, not by
 * comparing them with stored audio. For the demo disc, Measure boils twenty seconds of a track
 * down to a Signature, and the signatures are compared pairwise so that no two tracks sound alike.
 * The other tests look at the track layout, at reads that must not depend on earlier reads, at the
 * silence around the tracks and at the track lists the tone disc must refuse. Each test makes its
 * own discs, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "drive/disc.h"
#include "fixture.h"

namespace kesp::drive {
namespace {

using testing_support::IsSilent;
using testing_support::Read;

// What a stretch of music sounds like, coarsely: loudness, brightness and how
// its energy falls on the twelve pitch classes.
struct Signature {
  double rms = 0;
  double crossingsPerSecond = 0;
  std::array<double, 12> chroma{};
  double leftRightDifference = 0;  // share of the energy that differs between the channels
};

// Takes interleaved left and right samples. The input needs at least one pair and some energy in
// the note range, since the results are divided by the pair count and by the chroma sum.
Signature Measure(const std::vector<int16_t>& v) {
  Signature sig;
  const size_t pairs = v.size() / 2;
  std::vector<double> mono(pairs);
  double energy = 0, side = 0;
  size_t crossings = 0;
  for (size_t i = 0; i < pairs; ++i) {
    mono[i] = (v[2 * i] + v[2 * i + 1]) / 2.0;
    energy += mono[i] * mono[i];
    // Half the channel difference, squared, is on the same scale as the mono energy: samples 100
    // and 60 give 80 * 80 = 6400 mono and 20 * 20 = 400 side, a ratio of 0.0625. The double keeps
    // the square of a difference of up to 65535 from overflowing int.
    side += (v[2 * i] - v[2 * i + 1]) * double(v[2 * i] - v[2 * i + 1]) / 4.0;
    if (i > 0 && (mono[i - 1] < 0) != (mono[i] < 0)) ++crossings;
  }
  sig.rms = std::sqrt(energy / pairs);
  sig.crossingsPerSecond = crossings * 44100.0 / pairs;
  sig.leftRightDifference = side / std::max(energy, 1.0);
  // Goertzel filters on the notes of three octaves from C3.
  for (int midi = 48; midi < 84; ++midi) {
    // The note's angle per sample. MIDI note 69 is 440 Hz, so note 48 comes to about 130.8 Hz.
    const double w = 2 * std::numbers::pi * 440.0 * std::pow(2.0, (midi - 69) / 12.0) / 44100.0;
    const double k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double x : mono) {
      const double s0 = x + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // The filter's final state gives the power at that note. Notes 48, 60 and 72 all add to class
    // 0, so the octaves are folded together.
    sig.chroma[midi % 12] += s1 * s1 + s2 * s2 - k * s1 * s2;
  }
  double sum = 0;
  for (double c : sig.chroma) sum += c;
  for (double& c : sig.chroma) c /= sum;
  return sig;
}

TEST(DemoDisc, TableOfContents) {
  auto disc = MakeDemoDisc();
  const Toc& toc = disc->GetToc();
  EXPECT_EQ(CheckToc(toc).error(), "");
  ASSERT_EQ(toc.tracks.size(), 12u);
  EXPECT_EQ(toc.first, 1);
  EXPECT_EQ(toc.last, 12);
  EXPECT_EQ(toc.tracks[0].start, 150u);
  for (size_t i = 0; i < 12; ++i) {
    const uint32_t end = i + 1 < 12 ? toc.tracks[i + 1].start : toc.leadOut;
    const uint32_t length = end - toc.tracks[i].start;
    EXPECT_GE(length, 60u * 75) << "track " << i + 1;
    EXPECT_LE(length, 300u * 75) << "track " << i + 1;
    EXPECT_TRUE(toc.tracks[i].audio);
  }
  EXPECT_EQ(disc->Describe(), "demo disc");
}

TEST(DemoDisc, EveryTrackIsDistinctMusic) {
  auto disc = MakeDemoDisc();
  const Toc& toc = disc->GetToc();
  std::vector<Signature> sigs;
  for (const TocTrack& t : toc.tracks) {
    // Twenty seconds from 40 s in, where every instrument plays.
    const std::vector<int16_t> v = Read(*disc, t.start + 40 * 75, 20 * 75);
    size_t clipped = 0;
    for (int16_t s : v) clipped += s == 32767 || s == -32767;
    // Twenty seconds hold 1,764,000 values, so fewer than 1764 of them may sit at the limits.
    EXPECT_LT(clipped, v.size() / 1000) << "track " << int(t.number) << " clips";
    sigs.push_back(Measure(v));
    const Signature& s = sigs.back();
    EXPECT_GT(s.rms, 1500) << "track " << int(t.number) << " is too quiet";
    EXPECT_LT(s.rms, 12000) << "track " << int(t.number) << " is too loud";
    EXPECT_GT(s.leftRightDifference, 0.005) << "track " << int(t.number) << " has no stereo image";
  }
  for (size_t a = 0; a < sigs.size(); ++a) {
    for (size_t b = a + 1; b < sigs.size(); ++b) {
      double distance = 0;
      for (int c = 0; c < 12; ++c) distance += std::abs(sigs[a].chroma[c] - sigs[b].chroma[c]);
      // The difference is relative to the larger of the two rates: 2000 and 1700 crossings per
      // second give 0.15, which passes even when the chroma is alike.
      const double brightness = std::abs(sigs[a].crossingsPerSecond - sigs[b].crossingsPerSecond) /
                                std::max(sigs[a].crossingsPerSecond, sigs[b].crossingsPerSecond);
      EXPECT_TRUE(distance > 0.15 || brightness > 0.1)
          << "tracks " << a + 1 << " and " << b + 1 << " sound alike: chroma distance " << distance
          << ", brightness " << brightness;
    }
  }
}

TEST(DemoDisc, ReadsAreDeterministicAndSeekable) {
  auto disc = MakeDemoDisc();
  auto again = MakeDemoDisc();
  // Frame 4321 is about 57.6 s in, so the 40 frames still end inside a track of at least 60 s.
  const uint32_t at = disc->GetToc().tracks[6].start + 4321;
  const std::vector<int16_t> whole = Read(*disc, at, 40);
  EXPECT_FALSE(IsSilent(whole));
  // The same frames read one by one, backwards, after reading elsewhere.
  (void)Read(*disc, 200000, 3);
  for (uint32_t k = 40; k-- > 0;) {
    const std::vector<int16_t> one = Read(*disc, at + k, 1);
    ASSERT_TRUE(std::equal(one.begin(), one.end(), whole.begin() + k * 1176)) << "frame " << k;
  }
  // This disc has read nothing before, so equal samples show that neither the instance nor its
  // history matters.
  EXPECT_EQ(Read(*again, at, 40), whole);
}

TEST(DemoDisc, SilenceOutsideTheMusic) {
  auto disc = MakeDemoDisc();
  const Toc& toc = disc->GetToc();
  bool ok = false;
  EXPECT_TRUE(IsSilent(Read(*disc, 0, 150, &ok)));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(IsSilent(Read(*disc, toc.leadOut, 75)));
  // Frame numbers next to the top of the 32-bit range must not wrap round into the music.
  EXPECT_TRUE(IsSilent(Read(*disc, UINT32_MAX - 2, 2)));
  for (size_t i = 1; i < toc.tracks.size(); ++i) {
    // A short silence closes each track, and the next one fades in from nothing.
    EXPECT_TRUE(IsSilent(Read(*disc, toc.tracks[i].start - 140, 140))) << "before track " << i + 1;
    const std::vector<int16_t> opening = Read(*disc, toc.tracks[i].start, 1);
    EXPECT_LT(std::abs(opening[0]), 50);
  }
}

TEST(ToneDisc, LengthsRoundToWholeFrames) {
  auto made = MakeToneDisc({1.0, 2.5, 0.02, 61.0});
  ASSERT_TRUE(made.ok()) << made.error();
  const Toc& toc = (*made)->GetToc();
  EXPECT_EQ(CheckToc(toc).error(), "");
  ASSERT_EQ(toc.tracks.size(), 4u);
  // 75, 187.5 -> 188, 1.5 -> 2 and 4575 frames from 00:02:00.
  EXPECT_EQ(toc.tracks[0].start, 150u);
  EXPECT_EQ(toc.tracks[1].start, 225u);
  EXPECT_EQ(toc.tracks[2].start, 413u);
  EXPECT_EQ(toc.tracks[3].start, 415u);
  EXPECT_EQ(toc.leadOut, 4990u);
  for (const TocTrack& t : toc.tracks) EXPECT_EQ(t.pregap, t.start);
}

TEST(ToneDisc, EachTrackHasItsOwnPitch) {
  auto disc = MakeToneDisc({2, 2, 2}).value();
  ASSERT_NE(disc, nullptr);
  for (const TocTrack& t : disc->GetToc().tracks) {
    const std::vector<int16_t> v = Read(*disc, t.start, 75);
    size_t crossings = 0;
    for (size_t i = 2; i < v.size(); i += 2) crossings += (v[i - 2] < 0) != (v[i] < 0);
    // Two zero crossings per cycle over one second.
    EXPECT_NEAR(crossings / 2.0, ToneDiscFrequency(t.number), 2) << "track " << int(t.number);
    EXPECT_EQ(v[0], 0);  // each tone starts on a zero crossing
    for (size_t i = 0; i < v.size(); i += 2) ASSERT_EQ(v[i], v[i + 1]);
  }
  EXPECT_TRUE(IsSilent(Read(*disc, disc->GetToc().leadOut, 10)));
  EXPECT_TRUE(IsSilent(Read(*disc, 0, 150)));

  auto silent = MakeToneDisc({2, 2}, true).value();
  ASSERT_NE(silent, nullptr);
  EXPECT_TRUE(IsSilent(Read(*silent, 150, 300)));
}

TEST(ToneDisc, RefusesUnusableLists) {
  struct Case {
    std::vector<double> seconds;
    const char* message;
  };
  // A length of 0.001 s is 0.075 of a frame, too little to make a track, and six tracks of 3000 s
  // make 300 minutes, more than the 255:59:74 a frame address can reach. Track numbers in the
  // messages count from 1.
  const Case cases[] = {
      {{}, "at least one track"},
      {std::vector<double>(100, 1.0), "at most 99"},
      {{3, 0}, "track 2"},
      {{3, 0.001}, "track 2"},
      {{-1}, "track 1"},
      {{NAN}, "track 1"},
      {{INFINITY}, "track 1"},
      {{3000, 3000, 3000, 3000, 3000, 3000}, "longer than"},
  };
  for (const Case& c : cases) {
    const auto made = MakeToneDisc(c.seconds);
    ASSERT_FALSE(made.ok()) << c.message;
    EXPECT_NE(made.error().find(c.message), std::string::npos) << "got \"" << made.error() << "\"";
  }
}

}  // namespace
}  // namespace kesp::drive
