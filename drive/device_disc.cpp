// A real CD-ROM drive through libcdio. The audio is read digitally
// (cdio_read_audio_sectors) and played by the service itself, since most
// current drives have no analogue audio output.
#include <cdio/cdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <mutex>

#include "drive/disc.h"

namespace kesp::drive {
namespace {

// Sectors per read request: drives and kernels accept this many in one go.
constexpr uint32_t kSectorsPerRead = 25;

class DeviceDisc final : public DiscSource {
 public:
  DeviceDisc(CdIo_t* cdio, std::string name, Toc toc)
      : cdio_(cdio), name_(std::move(name)), toc_(std::move(toc)),
        buffer_(kSectorsPerRead * kBytesPerFrame) {}
  ~DeviceDisc() override { cdio_destroy(cdio_); }

  const Toc& GetToc() const override { return toc_; }

  bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    std::lock_guard<std::mutex> hold(mutex_);
    bool ok = true;
    for (uint32_t done = 0; done < count;) {
      const uint32_t at = frame + done;
      int16_t* target = out + size_t{done} * kSamplesPerFrame * 2;
      const uint32_t n = std::min({count - done, kSectorsPerRead, RunOfSameKind(at)});
      if (!IsAudio(at)) {
        std::fill(target, target + size_t{n} * kSamplesPerFrame * 2, int16_t{0});
      } else if (cdio_read_audio_sectors(cdio_, buffer_.data(), static_cast<lsn_t>(at - kLeadInFrames),
                                         n) != DRIVER_OP_SUCCESS) {
        ok = false;
      } else {
        // Audio sectors come off the disc as little-endian 16-bit samples.
        for (size_t i = 0; i < size_t{n} * kSamplesPerFrame * 2; ++i) {
          target[i] = static_cast<int16_t>(static_cast<uint16_t>(buffer_[2 * i + 1] << 8 | buffer_[2 * i]));
        }
      }
      done += n;
    }
    if (!ok) std::fill(out, out + size_t{count} * kSamplesPerFrame * 2, int16_t{0});
    return ok;
  }

  std::string Describe() const override { return "drive " + name_; }

 private:
  // Frames before the program area, past the lead-out and in data tracks
  // hold no sound.
  bool IsAudio(uint32_t frame) const {
    if (frame < kLeadInFrames || frame >= toc_.leadOut) return false;
    const TocTrack* track = &toc_.tracks.front();
    for (const TocTrack& t : toc_.tracks) {
      if (t.start <= frame) track = &t;
    }
    return track->audio;
  }

  // How many frames from `frame` on lie in the same kind of stretch.
  uint32_t RunOfSameKind(uint32_t frame) const {
    uint32_t next = frame < kLeadInFrames ? kLeadInFrames : UINT32_MAX;
    for (const TocTrack& t : toc_.tracks) {
      if (t.start > frame) next = std::min(next, t.start);
    }
    if (toc_.leadOut > frame) next = std::min(next, toc_.leadOut);
    return next == UINT32_MAX ? UINT32_MAX : next - frame;
  }

  CdIo_t* cdio_;
  std::string name_;
  const Toc toc_;
  std::vector<uint8_t> buffer_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<DiscSource> OpenDevice(const std::string& path, std::string& error) {
  error.clear();
  // libcdio only warns on its own about a path that is not there.
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) != 0) {
    error = "cannot open the CD-ROM drive " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  CdIo_t* cdio = cdio_open(path.empty() ? nullptr : path.c_str(), DRIVER_DEVICE);
  if (cdio == nullptr) {
    error = path.empty() ? "no CD-ROM drive found" : "cannot open the CD-ROM drive " + path;
    return nullptr;
  }
  std::string name = path;
  if (name.empty()) {
    if (char* found = cdio_get_default_device(cdio)) {
      name = found;
      std::free(found);
    } else {
      name = "(default drive)";
    }
  }
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    cdio_destroy(cdio);
    error = "no disc in " + name + " (its table of contents cannot be read)";
    return nullptr;
  }
  Toc toc;
  toc.first = first;
  toc.last = static_cast<uint8_t>(first + count - 1);
  for (unsigned n = first; n < unsigned{first} + count; ++n) {
    const lsn_t lsn = cdio_get_track_lsn(cdio, static_cast<track_t>(n));
    if (lsn == CDIO_INVALID_LSN || lsn < 0) {
      cdio_destroy(cdio);
      error = name + ": cannot read the start of track " + std::to_string(n);
      return nullptr;
    }
    TocTrack t;
    t.number = static_cast<uint8_t>(n);
    t.start = static_cast<uint32_t>(lsn) + kLeadInFrames;
    const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, static_cast<track_t>(n));
    t.pregap = pregap != CDIO_INVALID_LSN && pregap >= 0 && static_cast<uint32_t>(pregap) + kLeadInFrames <= t.start
                   ? static_cast<uint32_t>(pregap) + kLeadInFrames
                   : t.start;
    t.audio = cdio_get_track_format(cdio, static_cast<track_t>(n)) == TRACK_FORMAT_AUDIO;
    t.control = static_cast<uint8_t>(
        (t.audio ? 0 : 0x4) |
        (cdio_get_track_copy_permit(cdio, static_cast<track_t>(n)) == CDIO_TRACK_FLAG_TRUE ? 0x2 : 0) |
        (cdio_get_track_preemphasis(cdio, static_cast<track_t>(n)) == CDIO_TRACK_FLAG_TRUE ? 0x1 : 0));
    toc.tracks.push_back(t);
  }
  const lsn_t leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadOut == CDIO_INVALID_LSN || leadOut < 0) {
    cdio_destroy(cdio);
    error = name + ": cannot read the lead-out";
    return nullptr;
  }
  toc.leadOut = static_cast<uint32_t>(leadOut) + kLeadInFrames;
  // Pregaps that the drive reports must not reach back past the track before.
  for (size_t i = 1; i < toc.tracks.size(); ++i) {
    toc.tracks[i].pregap = std::max(toc.tracks[i].pregap, toc.tracks[i - 1].start);
  }
  if (std::string bad = CheckToc(toc); !bad.empty()) {
    cdio_destroy(cdio);
    error = name + ": " + bad;
    return nullptr;
  }
  return std::make_unique<DeviceDisc>(cdio, name, std::move(toc));
}

}  // namespace kesp::drive
