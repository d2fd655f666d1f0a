// What the file fuzz targets share: a private folder for the files an input
// becomes, and the checks every loaded disc must pass whatever its sheet said.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drive/disc.h"

namespace kesp::fuzz {

// A folder of this process's own, made once and reused for every input.
inline const std::string& WorkDir() {
  static const std::string dir = [] {
    std::string pattern = "/tmp/kesp-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

inline std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = WorkDir() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
  return path;
}

// A disc that loaded keeps the promises of its table of contents, and reads
// of its first frames, of every track's start and of the frames around the
// lead-out come back (as audio or as silence) without a fault.
inline void CheckLoadedDisc(drive::DiscSource& disc) {
  const drive::Toc& toc = disc.GetToc();
  if (!drive::CheckToc(toc)) __builtin_trap();
  if (toc.leadOut > drive::kMaxAddressableFrame) __builtin_trap();
  std::vector<int16_t> pcm(4 * drive::kSamplesPerFrame * 2);
  const auto read = [&](uint32_t frame) { disc.ReadAudio(frame, 4, pcm.data()); };
  read(drive::kLeadInFrames);
  for (const drive::TocTrack& t : toc.tracks) {
    if (t.pregap > t.start) __builtin_trap();
    read(t.pregap);
    read(t.start);
  }
  if (toc.leadOut >= 2) read(toc.leadOut - 2);
  read(toc.leadOut);
  (void)disc.Describe();
  (void)disc.Text();
}

}  // namespace kesp::fuzz
