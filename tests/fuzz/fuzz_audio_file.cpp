// libFuzzer target: arbitrary bytes as the sound file of a CUE image. The
// file is opened by the disc files' own reader (libsndfile underneath, with
// the reader's checks of rate and channels) and read at its start, in the
// middle, across and past its end; then the same file goes behind a sheet of
// two tracks and through the whole image loader, whose disc must keep its
// table of contents' promises. The first byte picks the sheet's file type,
// so WAVE, AIFF and FLAC headers all meet the loader's type check.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive/disc.h"
#include "drive/disc_files.h"
#include "tests/fuzz/fuzz_disc_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kTypes[] = {"WAVE", "AIFF", "FLAC"};
  const char* type = kTypes[data[0] % 3];
  const std::string path = kesp::fuzz::WriteFile("sound", data + 1, size - 1);

  auto opened = kesp::drive::OpenSoundFile(AT_FDCWD, path, "sound");
  std::unique_ptr<kesp::drive::ImageFile> file = opened.ok() ? std::move(opened).value() : nullptr;
  if (opened.ok() && !file) __builtin_trap();  // a file taken can be read
  if (file) {
    std::vector<int16_t> pcm(3 * kesp::drive::kSamplesPerFrame * 2);
    const uint64_t units = file->Size();
    const uint32_t per = file->UnitsPerAudioFrame();
    if (per == 0) __builtin_trap();
    for (uint64_t at : {uint64_t{0}, units / 2, units >= per ? units - per : 0, units, units + per})
      file->ReadFrames(at, 3, pcm.data());
    file->ReleaseBuffers();
    file->ReadFrames(0, 1, pcm.data());
  } else if (!opened.ok() && opened.error().empty()) {
    __builtin_trap();  // a refused file always says why
  }

  const std::string sheet = std::string("FILE \"sound\" ") + type +
                            "\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n";
  const std::string cue = kesp::fuzz::WriteFile("sound.cue", reinterpret_cast<const uint8_t*>(sheet.data()),
                                                sheet.size());
  auto disc = kesp::drive::LoadCueImage(cue);
  if (disc.ok()) {
    if (!*disc) __builtin_trap();
    kesp::fuzz::CheckLoadedDisc(**disc);
  } else if (disc.error().empty()) {
    __builtin_trap();
  }
  return 0;
}
