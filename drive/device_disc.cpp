// A real CD-ROM drive through libcdio. The audio is read digitally through
// libcdio's paranoia, which checks overlapping reads and repairs jitter and
// scratches where a plain read would click, and is played by the service
// itself, since most current drives have no analogue audio output.
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "drive/cd_drive.h"
#include "platform/printable_text.h"

namespace kesp::drive {
namespace {

// Tries paranoia gives a sector that reads badly before it moves on: a
// scratch costs a click rather than stalling the play for seconds.
constexpr int kParanoiaRetries = 5;

// Paranoia's callback takes no context of its own. The read that wants its
// events points this at its own record for the length of the call; it is
// the reading thread's own, so two drives read on two threads never mix.
struct ParanoiaEvents {
  std::vector<long> skips;   // positions, in 16-bit samples from LBA 0
  std::vector<long> errors;
  uint32_t repairs = 0;
};
thread_local ParanoiaEvents* tEvents = nullptr;

void CountParanoiaEvent(long position, paranoia_cb_mode_t event) {
  if (tEvents == nullptr) return;
  if (event == PARANOIA_CB_SKIP) tEvents->skips.push_back(position);
  if (event == PARANOIA_CB_READERR) tEvents->errors.push_back(position);
  if (event == PARANOIA_CB_FIXUP_EDGE || event == PARANOIA_CB_FIXUP_ATOM || event == PARANOIA_CB_FIXUP_DROPPED ||
      event == PARANOIA_CB_FIXUP_DUPED)
    ++tEvents->repairs;
}

class CdioMedium final : public DriveMedium {
 public:
  CdioMedium(CdIo_t* cdio, cdrom_drive_t* drive, cdrom_paranoia_t* paranoia, Toc toc, DiscText text)
      : cdio_(cdio), drive_(drive), paranoia_(paranoia), toc_(std::move(toc)), text_(std::move(text)) {}
  ~CdioMedium() override {
    cdio_paranoia_free(paranoia_);
    cdio_cddap_close_no_free_cdio(drive_);
    cdio_destroy(cdio_);
  }

  const Toc& GetToc() const override { return toc_; }
  DiscText Text() const override { return text_; }

  SectorRead ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    SectorRead result;
    for (uint32_t done = 0; done < count;) {
      const uint32_t at = frame + done;
      int16_t* target = out + size_t{done} * kSamplesPerFrame * 2;
      const uint32_t n = std::min(count - done, RunOfSameKind(at));
      if (!IsAudio(at)) {
        std::fill(target, target + size_t{n} * kSamplesPerFrame * 2, int16_t{0});
        done += n;
        continue;
      }
      // Paranoia reads on from where it stands; it is moved only when the
      // play jumps, so sequential play never seeks.
      if (at != next_) cdio_paranoia_seek(paranoia_, static_cast<int32_t>(at - kLeadInFrames), SEEK_SET);
      for (uint32_t i = 0; i < n; ++i) {
        ParanoiaEvents events;
        tEvents = &events;
        const int16_t* pcm = cdio_paranoia_read_limited(paranoia_, &CountParanoiaEvent, kParanoiaRetries);
        tEvents = nullptr;
        Note(events.skips, concealedSeen_, result.concealed);
        Note(events.errors, errorSeen_, result.readErrors);
        result.repaired += events.repairs > 0 ? 1 : 0;
        if (pcm == nullptr) {
          // Paranoia gives up on the medium itself: the rest is silence.
          std::fill(out, out + size_t{count} * kSamplesPerFrame * 2, int16_t{0});
          next_ = UINT32_MAX;
          result.ok = false;
          return result;
        }
        // Paranoia gives the samples in host order, whatever the drive's.
        std::copy(pcm, pcm + kSamplesPerFrame * 2, target + size_t{i} * kSamplesPerFrame * 2);
      }
      next_ = at + n;
      done += n;
    }
    return result;
  }

 private:
  // Frames before the program area, past the lead-out and in data tracks
  // hold no sound. A hidden track before track 1 lies in its pregap, which
  // is audio.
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

  // Adds the disc's sectors at `positions` not counted before to `frames`.
  // Paranoia also reads past the lead-out, where nothing is played.
  void Note(const std::vector<long>& positions, std::set<uint32_t>& seen, std::vector<uint32_t>& frames) {
    for (const long position : positions) {
      if (position < 0) continue;
      const uint64_t frame = static_cast<uint64_t>(position) / (kSamplesPerFrame * 2) + kLeadInFrames;
      if (frame >= toc_.leadOut) continue;
      if (seen.insert(static_cast<uint32_t>(frame)).second) frames.push_back(static_cast<uint32_t>(frame));
    }
  }

  CdIo_t* cdio_;
  cdrom_drive_t* drive_;
  cdrom_paranoia_t* paranoia_;
  std::set<uint32_t> concealedSeen_, errorSeen_;
  const Toc toc_;
  const DiscText text_;
  uint32_t next_ = UINT32_MAX;  // the frame paranoia reads next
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

// The table of contents of an opened handle, or the reason there is none.
Result<Toc> ReadToc(CdIo_t* cdio, const std::string& name) {
  Toc toc;
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    return Failure{"no disc in " + name + " (its table of contents cannot be read)"};
  }
  toc.first = first;
  toc.last = static_cast<uint8_t>(first + count - 1);
  for (unsigned n = first; n < unsigned{first} + count; ++n) {
    const lsn_t lsn = cdio_get_track_lsn(cdio, static_cast<track_t>(n));
    if (lsn == CDIO_INVALID_LSN || lsn < 0) {
      return Failure{name + ": cannot read the start of track " + std::to_string(n)};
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
  // An Enhanced CD's lead-out is that of its first (audio) session, which is
  // what libcdio reports for the disc; the data session lies past it.
  const lsn_t leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadOut == CDIO_INVALID_LSN || leadOut < 0) {
    return Failure{name + ": cannot read the lead-out"};
  }
  toc.leadOut = static_cast<uint32_t>(leadOut) + kLeadInFrames;
  // Pregaps that the drive reports must not reach back past the track before.
  for (size_t i = 1; i < toc.tracks.size(); ++i) {
    toc.tracks[i].pregap = std::max(toc.tracks[i].pregap, toc.tracks[i - 1].start);
  }
  if (Result<void> checked = CheckToc(toc); !checked) {
    return Failure{name + ": " + checked.error()};
  }
  if (std::none_of(toc.tracks.begin(), toc.tracks.end(), [](const TocTrack& t) { return t.audio; })) {
    return Failure{"no audio disc in " + name + " (it holds data tracks only)"};
  }
  return toc;
}

// The medium on an opened libcdio handle, which it takes over (and destroys
// when it fails).
Result<std::unique_ptr<DriveMedium>> OpenMediumOn(CdIo_t* cdio, const std::string& name, int speed,
                                                  int testFlags) {
  Result<Toc> read = ReadToc(cdio, name);
  if (!read) {
    cdio_destroy(cdio);
    return Failure{read.error()};
  }
  Toc toc = std::move(read).value();
  cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  // Audio sectors are little-endian on every MMC drive and in every BIN
  // image. Left unknown (-1), paranoia would guess the byte order from the
  // first sectors' sound and can guess wrong on noise-like music.
  if (drive != nullptr) drive->bigendianp = 0;
  if (drive == nullptr || cdio_cddap_open(drive) != 0) {
    if (drive != nullptr) cdio_cddap_close_no_free_cdio(drive);
    cdio_destroy(cdio);
    return Failure{name + ": cannot read its audio digitally"};
  }
  // The speed is set once the drive is open, as other players set it: a
  // drive takes it for the disc in it. A drive that cannot be slowed reads
  // at its own speed, which only costs quiet.
  if (speed != 0) cdio_cddap_speed_set(drive, speed);
  drive->i_test_flags = testFlags;
  cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive);
  cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
  DiscText text = ReadCdText(cdio, toc);
  return std::make_unique<CdioMedium>(cdio, drive, paranoia, std::move(toc), std::move(text));
}

std::string DriverMessage(driver_return_code_t code) {
  switch (code) {
    case DRIVER_OP_UNSUPPORTED: return "the drive cannot do that";
    case DRIVER_OP_NOT_PERMITTED: return "not permitted (is the door locked?)";
    case DRIVER_OP_NO_DRIVER: return "no such drive";
    default: return std::string("the drive refused (") + cdio_driver_errmsg(code) + ")";
  }
}

class CdioDrive final : public CdDrive {
 public:
  CdioDrive(std::string path, int speed) : path_(std::move(path)), speed_(speed) {}

  std::string Name() const override {
    std::lock_guard hold(mutex_);
    return path_.empty() ? (found_.empty() ? "the first CD drive" : found_) : path_;
  }

  std::string NodePath() const override { return path_; }

  MediaStatus Status() override {
    const std::string device = Device();
    if (device.empty()) return MediaStatus::kNoDrive;
    // O_NONBLOCK opens a drive without a disc and without closing its tray.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENXIO || errno == ENODEV ? MediaStatus::kNoDrive
                                                                             : MediaStatus::kNotReady;
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    const int why = errno;
    ::close(fd);
    // A node that takes no CD requests (not a CD drive at all) is left to
    // libcdio, whose reading of it then says what it is.
    if (status < 0 && (why == ENOTTY || why == EINVAL)) return MediaStatus::kDisc;
    switch (status) {
      case CDS_DISC_OK: return MediaStatus::kDisc;
      case CDS_TRAY_OPEN: return MediaStatus::kTrayOpen;
      case CDS_NO_DISC: return MediaStatus::kNoDisc;
      case CDS_DRIVE_NOT_READY: return MediaStatus::kNotReady;
      default:
        // A drive that cannot say (CDS_NO_INFO) is taken as holding a disc;
        // reading its table of contents then tells.
        return status < 0 ? MediaStatus::kNoDrive : MediaStatus::kDisc;
    }
  }

  bool MediaChanged() override {
    const std::string device = Device();
    if (device.empty()) return false;
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel keeps this flag for ioctl callers apart from the one the
    // block layer clears, so the service's own reads do not hide a change.
    const int changed = ::ioctl(fd, CDROM_MEDIA_CHANGED, CDSL_CURRENT);
    ::close(fd);
    return changed == 1;
  }

  Result<void> Eject() override {
    const std::string device = Device();
    if (device.empty()) {
      return Failure{"no CD drive to open"};
    }
    const driver_return_code_t code = cdio_eject_media_drive(device.c_str());
    if (code == DRIVER_OP_SUCCESS) return {};
    return Failure{"cannot open the tray of " + device + ": " + DriverMessage(code)};
  }

  Result<void> CloseTray() override {
    const std::string device = Device();
    if (device.empty()) {
      return Failure{"no CD drive to close"};
    }
    driver_id_t driver = DRIVER_DEVICE;
    const driver_return_code_t code = cdio_close_tray(device.c_str(), &driver);
    if (code == DRIVER_OP_SUCCESS) return {};
    return Failure{"cannot close the tray of " + device + ": " + DriverMessage(code)};
  }

  Result<std::unique_ptr<DriveMedium>> OpenMedium() override {
    const std::string device = Device();
    if (device.empty()) {
      return Failure{path_.empty() ? "no CD drive found" : "no CD drive at " + path_};
    }
    CdIo_t* cdio = cdio_open(device.c_str(), DRIVER_DEVICE);
    if (cdio == nullptr) {
      return Failure{"cannot open the CD drive " + device};
    }
    return OpenMediumOn(cdio, device, speed_ == kMaxSpeed ? 0 : speed_, 0);
  }

 private:
  // The device node to use now: the named one while it exists, else the
  // first drive libcdio finds.
  std::string Device() {
    if (!path_.empty()) {
      struct stat st {};
      return ::stat(path_.c_str(), &st) == 0 ? path_ : std::string();
    }
    std::string found;
    driver_id_t driver = DRIVER_DEVICE;
    if (char* first = cdio_get_default_device_driver(&driver)) {
      struct stat st {};
      if (::stat(first, &st) == 0) found = first;
      std::free(first);
    }
    std::lock_guard hold(mutex_);
    found_ = found;
    return found;
  }

  const std::string path_;
  const int speed_;
  mutable std::mutex mutex_;
  std::string found_;  // the first drive, as last found; guarded by mutex_
};

// libcdio's image driver behind a drive's face. Its tray never opens: an
// image is changed by loading another.
class CdioImageDrive final : public CdDrive {
 public:
  CdioImageDrive(std::string cuePath, int testFlags) : cuePath_(std::move(cuePath)), testFlags_(testFlags) {}

  std::string Name() const override { return cuePath_; }
  MediaStatus Status() override {
    struct stat st {};
    return ::stat(cuePath_.c_str(), &st) == 0 ? MediaStatus::kDisc : MediaStatus::kNoDisc;
  }
  // Another image put in its place, as a swapped disc: the sheet is another
  // file, or was rewritten.
  bool MediaChanged() override {
    struct stat st {};
    const bool there = ::stat(cuePath_.c_str(), &st) == 0;
    const auto now = std::make_pair(there ? st.st_ino : 0, there ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : 0);
    const bool changed = now != seen_;
    seen_ = now;
    return changed;
  }
  Result<void> Eject() override {
    return Failure{"an image has no tray to open"};
  }
  Result<void> CloseTray() override {
    return Failure{"an image has no tray to close"};
  }
  Result<std::unique_ptr<DriveMedium>> OpenMedium() override {
    CdIo_t* cdio = cdio_open(cuePath_.c_str(), DRIVER_BINCUE);
    if (cdio == nullptr) {
      return Failure{"libcdio cannot open the image " + cuePath_};
    }
    return OpenMediumOn(cdio, cuePath_, 0, testFlags_);
  }

 private:
  const std::string cuePath_;
  const int testFlags_;
  std::pair<ino_t, long long> seen_{0, 0};  // the sheet as last asked about
};

}  // namespace

const char* MediaStatusName(MediaStatus status) {
  switch (status) {
    case MediaStatus::kNoDrive: return "no drive";
    case MediaStatus::kTrayOpen: return "tray open";
    case MediaStatus::kNoDisc: return "no disc";
    case MediaStatus::kNotReady: return "not ready";
    case MediaStatus::kDisc: return "disc in";
  }
  return "?";
}

std::unique_ptr<CdDrive> OpenCdioDrive(const std::string& path, int speed) {
  return std::make_unique<CdioDrive>(path, speed);
}

std::unique_ptr<CdDrive> OpenCdioImageDrive(const std::string& cuePath, int testFlags) {
  return std::make_unique<CdioImageDrive>(cuePath, testFlags);
}

std::string SpeedName(int speed) { return speed == kMaxSpeed ? "max" : std::to_string(speed) + "×"; }

Result<int> ParseSpeed(const std::string& text) {
  if (text == "max") return kMaxSpeed;
  char* end = nullptr;
  const long v = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > 64) {
    return Failure{"bad speed \"" + text + "\" (a whole number 1 to 64, or max)"};
  }
  return static_cast<int>(v);
}

}  // namespace kesp::drive
