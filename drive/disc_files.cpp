#include "drive/disc_files.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drive/disc.h"
#include "platform/unique_fd.h"

namespace kesp::drive {
namespace {

// Frames read per system call: large enough to keep the calls few, small
// enough that the scratch buffer stays at a few hundred kilobytes.
constexpr uint32_t kChunkFrames = 75;

void Silence(int16_t* out, uint64_t frames) {
  std::fill(out, out + frames * kSamplesPerFrame * 2, int16_t{0});
}

class RawFile final : public ImageFile {
 public:
  RawFile(UniqueFd fd, uint64_t size, bool bigEndian) : fd_(std::move(fd)), size_(size), bigEndian_(bigEndian) {}

  uint64_t Size() const override { return size_; }
  uint32_t UnitsPerAudioFrame() const override { return kBytesPerFrame; }
  bool IsRaw() const override { return true; }

  void ReleaseBuffers() override { std::vector<uint8_t>().swap(scratch_); }

  bool ReadFrames(uint64_t offset, uint32_t frames, int16_t* out) override {
    if (scratch_.empty()) scratch_.resize(kChunkFrames * kBytesPerFrame);
    int16_t* const begin = out;
    const uint32_t total = frames;
    while (frames > 0) {
      const uint32_t n = std::min(frames, kChunkFrames);
      const size_t want = size_t{n} * kBytesPerFrame;
      size_t got = 0;
      while (got < want && offset + got < size_) {
        const ssize_t r = ::pread(fd_.get(), scratch_.data() + got, want - got,
                                  static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
          Silence(begin, total);
          return false;
        }
        if (r == 0) break;  // the file shrank under us: the rest is silence
        got += static_cast<size_t>(r);
      }
      std::fill(scratch_.begin() + got, scratch_.begin() + want, uint8_t{0});
      const int hi = bigEndian_ ? 0 : 1;
      for (size_t i = 0; i < want / 2; ++i) {
        const uint8_t* b = &scratch_[2 * i];
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(b[hi] << 8 | b[1 - hi]));
      }
      out += want / 2;
      offset += want;
      frames -= n;
    }
    return true;
  }

 private:
  UniqueFd fd_;
  uint64_t size_;
  bool bigEndian_;
  std::vector<uint8_t> scratch_;
};

class SoundFile final : public ImageFile {
 public:
  SoundFile(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
  ~SoundFile() override { sf_close(file_); }

  uint64_t Size() const override { return static_cast<uint64_t>(info_.frames); }
  uint32_t UnitsPerAudioFrame() const override { return kSamplesPerFrame; }
  bool IsRaw() const override { return false; }

  void ReleaseBuffers() override { std::vector<int16_t>().swap(scratch_); }

  bool ReadFrames(uint64_t offset, uint32_t frames, int16_t* out) override {
    if (info_.channels == 1 && scratch_.empty()) scratch_.resize(kChunkFrames * kSamplesPerFrame);
    const uint64_t wanted = uint64_t{frames} * kSamplesPerFrame;
    Silence(out, frames);
    if (offset >= Size()) return true;
    const uint64_t available = std::min(wanted, Size() - offset);
    if (position_ != offset) {
      if (sf_seek(file_, static_cast<sf_count_t>(offset), SEEK_SET) < 0) {
        position_ = UINT64_MAX;
        return false;
      }
      position_ = offset;
    }
    uint64_t done = 0;
    while (done < available) {
      const uint64_t n = info_.channels == 1 ? std::min<uint64_t>(available - done, scratch_.size())
                                             : available - done;
      int16_t* target = info_.channels == 1 ? scratch_.data() : out + 2 * done;
      const sf_count_t got = sf_readf_short(file_, target, static_cast<sf_count_t>(n));
      if (got <= 0) {
        // The decoder gave out before the length it announced.
        Silence(out, frames);
        position_ = UINT64_MAX;
        return false;
      }
      if (info_.channels == 1) {
        for (sf_count_t i = 0; i < got; ++i) {
          out[2 * (done + i)] = scratch_[i];
          out[2 * (done + i) + 1] = scratch_[i];
        }
      }
      done += static_cast<uint64_t>(got);
      position_ += static_cast<uint64_t>(got);
    }
    return true;
  }

 private:
  SNDFILE* file_;
  SF_INFO info_;
  uint64_t position_ = 0;  // where the decoder stands, in sample pairs
  std::vector<int16_t> scratch_;
};

}  // namespace

Result<std::unique_ptr<ImageFile>> OpenRawFile(int folderFd, const std::string& name, const std::string& path,
                                               bool bigEndian) {
  // O_NONBLOCK: opening a FIFO named by the sheet must not wait for a writer;
  // the check below then refuses it. Reads of a regular file ignore the flag.
  UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return Failure{"cannot open " + path + ": " + std::strerror(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Failure{"cannot read " + path + ": not a regular file"};
  return std::make_unique<RawFile>(std::move(fd), static_cast<uint64_t>(st.st_size), bigEndian);
}

Result<std::unique_ptr<ImageFile>> OpenSoundFile(int folderFd, const std::string& name,
                                                 const std::string& path) {
  // As for a raw file: open without waiting, then check that very descriptor,
  // so that nothing can be swapped in between the check and the reads.
  UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return Failure{"cannot open " + path + ": " + std::strerror(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Failure{"cannot read " + path + ": not a regular file"};
  SF_INFO info{};
  // libsndfile owns the descriptor from here on: sf_close closes it, and so
  // does a failed open.
  SNDFILE* file = sf_open_fd(fd.release(), SFM_READ, &info, SF_TRUE);
  if (file == nullptr) {
    return Failure{"cannot decode " + path + ": " + sf_strerror(nullptr)};
  }
  if (info.samplerate != 44100) {
    sf_close(file);
    return Failure{path + " has a sample rate of " + std::to_string(info.samplerate) +
                   " Hz; CD audio needs 44100 Hz"};
  }
  if (info.channels != 1 && info.channels != 2) {
    sf_close(file);
    return Failure{path + " has " + std::to_string(info.channels) + " channels; CD audio needs 1 or 2"};
  }
  if (info.frames < 0 || info.frames == SF_COUNT_MAX) {
    sf_close(file);
    return Failure{"cannot read " + path + ": its length is unknown"};
  }
  // Float files are scaled into the 16-bit range with clipping, not wrapped.
  // Only those: for any other data libsndfile would first decode the whole
  // file to find its peak (1.5 s for a 20-minute FLAC) before it answers.
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE)
    sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  return std::make_unique<SoundFile>(file, info);
}

}  // namespace kesp::drive
