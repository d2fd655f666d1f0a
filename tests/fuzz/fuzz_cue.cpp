// libFuzzer target: arbitrary bytes as a CUE sheet. The sheet goes through the
// whole image loader (the project's own scan of its lines and times, libcue's
// parse in the reader child, the checks of what both say) beside a raw
// sector file and a WAVE file it can name (a.bin, a.wav), and libcue's parse
// runs in this process as well, so that a fault inside libcue shows here
// rather than only as a failed child. A disc that loads must keep its table
// of contents' promises and read without a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libcue.h>
}

#include "drive/disc.h"
#include "tests/fuzz/fuzz_disc_files.h"

namespace {

// Ten seconds of sectors and of samples, made once.
void MakeCompanionFiles() {
  static bool made = false;
  if (made) return;
  made = true;
  std::vector<uint8_t> bin(10 * 75 * kesp::drive::kBytesPerFrame);
  for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<uint8_t>(i * 7);
  kesp::fuzz::WriteFile("a.bin", bin.data(), bin.size());
  const uint32_t pairs = 10 * 44100, data = pairs * 4;
  std::vector<uint8_t> wav(44 + data, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const auto put16 = [&](size_t at, uint16_t v) {
    wav[at] = static_cast<uint8_t>(v);
    wav[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::copy_n("RIFF", 4, wav.begin());
  put32(4, 36 + data);
  std::copy_n("WAVEfmt ", 8, wav.begin() + 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 2);
  put32(24, 44100);
  put32(28, 44100 * 4);
  put16(32, 4);
  put16(34, 16);
  std::copy_n("data", 4, wav.begin() + 36);
  put32(40, data);
  kesp::fuzz::WriteFile("a.wav", wav.data(), wav.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeCompanionFiles();
  const std::string sheet = kesp::fuzz::WriteFile("sheet.cue", data, size);
  auto disc = kesp::drive::LoadCueImage(sheet);
  if (disc.ok()) {
    if (!*disc) __builtin_trap();  // a sheet taken gives a disc
    kesp::fuzz::CheckLoadedDisc(**disc);
  } else if (disc.error().empty()) {
    __builtin_trap();  // a refused sheet always says why
  }
  // libcue itself, on the same text (NUL-terminated, as the loader gives it).
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') == std::string::npos) {
    Cd* cd = cue_parse_string(text.c_str());
    if (cd != nullptr) {
      for (int i = 1; i <= cd_get_ntrack(cd); ++i) {
        const Track* t = cd_get_track(cd, i);
        (void)track_get_filename(t);
        (void)track_get_start(t);
        (void)track_get_length(t);
        (void)track_get_index(t, 0);
        (void)track_get_index(t, 1);
      }
      cd_delete(cd);
    }
  }
  return 0;
}
