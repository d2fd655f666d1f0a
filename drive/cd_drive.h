// A physical CD drive, below the play engine: its tray and what lies in it,
// the tray's motor, and the disc read as a table of contents, CD-Text and
// audio sectors. libcdio drives a real device (and, for reads, a BIN/CUE
// image through its image driver); the scripted drive plays a timeline of
// tray and read events over images, so that every change a person makes to
// a drive can be tried without one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive/disc.h"
#include "platform/result.h"

namespace kesp::drive {

// What the drive says of its tray and medium.
enum class MediaStatus {
  kNoDrive,   // no such device (not plugged in, or gone)
  kTrayOpen,  // the tray is out
  kNoDisc,    // the tray is closed on nothing
  kNotReady,  // a disc is going in or spinning up: ask again soon
  kDisc,      // a disc is in and ready
};

const char* MediaStatusName(MediaStatus status);

// How a read of audio sectors went. Sectors paranoia could not recover are
// played as it left them and counted as concealed; sectors the drive
// reported a hard read error on are counted apart (paranoia retries them
// and mostly recovers). Each sector is counted once for the life of the
// disc, wherever paranoia's reading ahead met it, so both lists may name
// frames outside the read.
struct SectorRead {
  bool ok = true;                     // false: the medium failed and `out` is silence
  std::vector<uint32_t> concealed;    // absolute frames
  std::vector<uint32_t> readErrors;   // absolute frames
  uint32_t repaired = 0;              // sectors paranoia found jittered or torn and put right
};

// One disc, as read when it went into the drive. It is read on one thread at
// a time (the disc's reader thread); its table of contents and texts never
// change.
class DriveMedium {
 public:
  virtual ~DriveMedium() = default;
  virtual const Toc& GetToc() const = 0;
  virtual DiscText Text() const = 0;
  // `count` frames from absolute frame `frame`, as DiscSource::ReadAudio
  // gives them: host-order stereo, silence where the disc holds no audio. It
  // may take long: a drive spins up, retries, or is scratched.
  virtual SectorRead ReadAudio(uint32_t frame, uint32_t count, int16_t* out) = 0;
};

class CdDrive {
 public:
  virtual ~CdDrive() = default;

  // The device as the user names it ("/dev/sr0").
  virtual std::string Name() const = 0;

  // The file whose appearance means the drive is there: the named device
  // node, or empty for "any CD drive" (/dev/sr*).
  virtual std::string NodePath() const { return Name(); }

  // Asks the drive now. Cheap (one status query, no reading), so that a
  // watcher may ask on every event.
  virtual MediaStatus Status() = 0;

  // True once after the medium changed (a disc out and in, perhaps another)
  // since the last call: a swap made between two looks is still seen.
  virtual bool MediaChanged() = 0;

  // Moves the tray out or in. Fails with the drive's reason when it refuses
  // (a slot drive has no tray to close; a door is locked).
  virtual Result<void> Eject() = 0;
  virtual Result<void> CloseTray() = 0;

  // Reads the disc in the drive: its table of contents and CD-Text, and makes
  // it ready for audio reads at the drive's speed. Fails with the reason when
  // there is none, it cannot be read, or it holds no audio track.
  virtual Result<std::unique_ptr<DriveMedium>> OpenMedium() = 0;
};

// The read speed a drive is set to after every disc goes in, as a multiple
// of audio speed (1× = 75 sectors a second). kMaxSpeed lets the drive choose.
constexpr int kMaxSpeed = -1;
constexpr int kDefaultSpeed = 4;

// A real drive through libcdio. `path` empty: the first drive there is,
// looked for again on every status query, so that a drive plugged in later is
// found. A named device that is not there yet reads as kNoDrive.
std::unique_ptr<CdDrive> OpenCdioDrive(const std::string& path, int speed);

// libcdio's image driver on a BIN/CUE image: the same table of contents,
// CD-Text and paranoia reads as a drive, with a tray that is always closed
// on the image. `testFlags` are paranoia's own fault injection
// (CDDA_TEST_*), set on the opened drive; 0 for none.
std::unique_ptr<CdDrive> OpenCdioImageDrive(const std::string& cuePath, int testFlags = 0);

// "4×" or "max" for `mscdex status`.
std::string SpeedName(int speed);

// Parses a --speed value: a whole number 1..64, or "max" (kMaxSpeed).
Result<int> ParseSpeed(const std::string& text);

}  // namespace kesp::drive
