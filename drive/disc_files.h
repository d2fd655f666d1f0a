// The files behind a CUE image: raw sector files (BINARY, MOTOROLA) and sound
// files that libsndfile decodes (WAVE, FLAC, AIFF). Each stays open for the
// life of the image and is read on demand, never loaded whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

namespace kesp::drive {

class ImageFile {
 public:
  virtual ~ImageFile() = default;

  // The file's length in its own units: bytes for a raw sector file, stereo
  // sample pairs for a sound file.
  virtual uint64_t Size() const = 0;

  // Units one audio frame takes in the file (2352 bytes, or 588 samples).
  virtual uint32_t UnitsPerAudioFrame() const = 0;

  virtual bool IsRaw() const = 0;

  // Reads `frames` audio frames from unit `offset` into `out` as interleaved
  // stereo 16-bit samples in host order. What lies past the file's end reads
  // as silence. Returns false on a read error; `out` is then silence too.
  [[nodiscard]] virtual bool ReadFrames(uint64_t offset, uint32_t frames, int16_t* out) = 0;

  // Gives back the read buffers, which a file takes on its first read: an
  // image reads one file at a time, so only the file that plays holds any.
  virtual void ReleaseBuffers() = 0;
};

// A raw file of 2352-byte audio sectors, 16-bit samples little-endian
// (BINARY) or big-endian (MOTOROLA).
// `path` is opened from the folder `folderFd` when relative (AT_FDCWD: the
// current one); `shown` is what messages call it.
Result<std::unique_ptr<ImageFile>> OpenRawFile(int folderFd, const std::string& path, const std::string& shown,
                                               bool bigEndian);

// A sound file libsndfile can decode; it must be 44100 Hz, mono or stereo.
// Like the raw file, it is opened first and then checked through the same
// descriptor, which libsndfile then reads.
Result<std::unique_ptr<ImageFile>> OpenSoundFile(int folderFd, const std::string& path,
                                                 const std::string& shown);

}  // namespace kesp::drive
