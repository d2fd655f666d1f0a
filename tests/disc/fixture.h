// Small helpers the disc tests share: a scratch folder, and sound files with
// a sample pattern from which every sample tells where in its file it lies.
#pragma once

#include <sndfile.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"
#include "drive/disc.h"

namespace kesp::drive::testing_support {

// The sample pair at index `i` of file `file`: the left channel counts up,
// the right one names the file and the high part of the position.
inline int16_t PatternLeft(uint64_t i) { return static_cast<int16_t>(i % 30011 - 15000); }
inline int16_t PatternRight(int file, uint64_t i) {
  return static_cast<int16_t>(1000 * file + static_cast<int>(i / 30011 % 1000));
}

inline std::vector<int16_t> Pattern(int file, uint64_t first, uint64_t pairs) {
  std::vector<int16_t> v(pairs * 2);
  for (uint64_t k = 0; k < pairs; ++k) {
    v[2 * k] = PatternLeft(first + k);
    v[2 * k + 1] = PatternRight(file, first + k);
  }
  return v;
}

// The tests' scratch folder, with the path as these tests join it.
class ScratchDir : public kesp::testing::ScratchDir {
 public:
  ScratchDir() : kesp::testing::ScratchDir("kesp-disc") {}
  std::filesystem::path path() const { return Path(); }
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Raw 16-bit stereo PCM of `pairs` pattern samples, little- or big-endian.
inline void WriteRaw(const std::string& path, int file, uint64_t pairs, bool bigEndian = false) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<int16_t> v = Pattern(file, 0, pairs);
  for (int16_t s : v) {
    const auto u = static_cast<uint16_t>(s);
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    if (bigEndian) {
      out.put(hi).put(lo);
    } else {
      out.put(lo).put(hi);
    }
  }
}

// A sound file through libsndfile: `format` as SF_FORMAT_WAV | SF_FORMAT_PCM_16 etc.
inline void WriteSound(const std::string& path, int format, int file, uint64_t pairs,
                       int channels = 2, int rate = 44100) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<int16_t> v = Pattern(file, 0, pairs);
  if (channels == 1) {
    for (uint64_t k = 0; k < pairs; ++k) v[k] = v[2 * k];
    v.resize(pairs);
  }
  ASSERT_EQ(sf_writef_short(f, v.data(), static_cast<sf_count_t>(pairs)), static_cast<sf_count_t>(pairs));
  sf_close(f);
}

inline std::vector<int16_t> Read(DiscSource& disc, uint32_t frame, uint32_t count, bool* ok = nullptr) {
  std::vector<int16_t> v(size_t{count} * kSamplesPerFrame * 2, 12345);
  const bool result = disc.ReadAudio(frame, count, v.data());
  if (ok != nullptr) *ok = result;
  return v;
}

inline bool IsSilent(const std::vector<int16_t>& v, size_t from = 0, size_t to = SIZE_MAX) {
  for (size_t i = from; i < std::min(to, v.size()); ++i) {
    if (v[i] != 0) return false;
  }
  return true;
}

}  // namespace kesp::drive::testing_support
