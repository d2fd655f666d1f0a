// A real CD-ROM drive through libcdio. The audio is read digitally through
// libcdio's paranoia, which checks overlapping reads and repairs jitter and
// scratches where a plain read would click, and is played by the service
// itself, since most current drives have no analogue audio output.
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <mutex>

#include "drive/disc.h"
#include "platform/printable_text.h"

namespace kesp::drive {
namespace {

// Tries paranoia gives a sector that reads badly before it moves on: a
// scratch costs a click rather than stalling the play for seconds.
constexpr int kParanoiaRetries = 5;

class DeviceDisc final : public DiscSource {
 public:
  DeviceDisc(CdIo_t* cdio, cdrom_drive_t* drive, cdrom_paranoia_t* paranoia, std::string name, Toc toc,
             DiscText text)
      : cdio_(cdio), drive_(drive), paranoia_(paranoia), name_(std::move(name)), toc_(std::move(toc)),
        text_(std::move(text)) {}
  ~DeviceDisc() override {
    cdio_paranoia_free(paranoia_);
    cdio_cddap_close_no_free_cdio(drive_);
    cdio_destroy(cdio_);
  }

  const Toc& GetToc() const override { return toc_; }

  bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    std::lock_guard<std::mutex> hold(mutex_);
    bool ok = true;
    for (uint32_t done = 0; done < count;) {
      const uint32_t at = frame + done;
      int16_t* target = out + size_t{done} * kSamplesPerFrame * 2;
      const uint32_t n = std::min(count - done, RunOfSameKind(at));
      if (!IsAudio(at)) {
        std::fill(target, target + size_t{n} * kSamplesPerFrame * 2, int16_t{0});
      } else {
        // Paranoia reads on from where it stands; it is moved only when the
        // play jumps, so sequential play never seeks.
        if (at != next_) cdio_paranoia_seek(paranoia_, static_cast<int32_t>(at - kLeadInFrames), SEEK_SET);
        for (uint32_t i = 0; i < n; ++i) {
          const int16_t* sector = cdio_paranoia_read_limited(paranoia_, nullptr, kParanoiaRetries);
          if (sector == nullptr) {
            ok = false;
            next_ = UINT32_MAX;
            break;
          }
          // Paranoia gives the samples in host order, whatever the drive's.
          std::copy(sector, sector + kSamplesPerFrame * 2, target + size_t{i} * kSamplesPerFrame * 2);
        }
        if (ok) next_ = at + n;
      }
      if (!ok) break;
      done += n;
    }
    if (!ok) std::fill(out, out + size_t{count} * kSamplesPerFrame * 2, int16_t{0});
    return ok;
  }

  std::string Describe() const override { return "drive " + name_; }
  DiscText Text() const override { return text_; }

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
  cdrom_drive_t* drive_;
  cdrom_paranoia_t* paranoia_;
  std::string name_;
  const Toc toc_;
  const DiscText text_;
  std::mutex mutex_;
  uint32_t next_ = UINT32_MAX;  // the frame paranoia reads next; guarded by mutex_
};

// The disc's CD-Text, where it has any (libcdio gives it as UTF-8).
DiscText ReadCdText(CdIo_t* cdio, const Toc& toc) {
  DiscText text;
  cdtext_t* cdtext = cdio_get_cdtext(cdio);
  if (cdtext == nullptr) return text;
  const auto field = [&](cdtext_field_t f, track_t track) {
    const char* value = cdtext_get_const(cdtext, f, track);
    return value != nullptr ? PrintableText(value) : std::string();
  };
  text.title = field(CDTEXT_FIELD_TITLE, 0);
  text.performer = field(CDTEXT_FIELD_PERFORMER, 0);
  for (const TocTrack& t : toc.tracks) {
    DiscText::Track track{field(CDTEXT_FIELD_TITLE, t.number), field(CDTEXT_FIELD_PERFORMER, t.number)};
    if (track.title.empty() && track.performer.empty()) continue;
    text.tracks.resize(std::max<size_t>(text.tracks.size(), t.number + 1u));
    text.tracks[t.number] = std::move(track);
  }
  return text;
}

// The source on an opened libcdio handle, which it takes over (and
// destroys when it fails).
std::unique_ptr<DiscSource> OpenCdio(CdIo_t* cdio, const std::string& name, std::string& error) {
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
  cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  // Audio sectors are little-endian on every MMC drive and in every BIN
  // image. Left unknown (-1), paranoia would guess the byte order from the
  // first sectors' sound and can guess wrong on noise-like music.
  if (drive != nullptr) drive->bigendianp = 0;
  if (drive == nullptr || cdio_cddap_open(drive) != 0) {
    if (drive != nullptr) cdio_cddap_close_no_free_cdio(drive);
    cdio_destroy(cdio);
    error = name + ": cannot read its audio digitally";
    return nullptr;
  }
  cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive);
  cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
  DiscText text = ReadCdText(cdio, toc);
  return std::make_unique<DeviceDisc>(cdio, drive, paranoia, name, std::move(toc), std::move(text));
}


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
  return OpenCdio(cdio, name, error);
}

std::unique_ptr<DiscSource> OpenDeviceOnImage(const std::string& cuePath, std::string& error) {
  error.clear();
  CdIo_t* cdio = cdio_open(cuePath.c_str(), DRIVER_BINCUE);
  if (cdio == nullptr) {
    error = "libcdio cannot open the image " + cuePath;
    return nullptr;
  }
  return OpenCdio(cdio, cuePath, error);
}

}  // namespace kesp::drive
