// Keeps the engine in line with a physical drive: a tray opened or a disc
// taken out empties the drive ("not ready"), a disc put in and the tray
// closed is read afresh (table of contents, CD-Text) and goes in stopped,
// a drive unplugged is waited for until it comes back. Something else tells
// it when to look (udev's events for the drive, a slow poll where there are
// none, or a test after each scripted event); it never looks by itself.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "drive/cd_drive.h"
#include "drive/engine.h"
#include "drive/read_ahead.h"

namespace kesp::drive {

class DriveWatch final : public PhysicalDrive {
 public:
  // `speed` is only reported; the drive sets it on every disc itself.
  DriveWatch(DriveEngine& engine, std::shared_ptr<CdDrive> drive, int speed,
             uint32_t aheadFrames = kDefaultReadAheadFrames);

  // One look at the drive, which brings the engine in line with it. Returns
  // true when the drive is in a passing state (spinning up, a disc that did
  // not read the first time) and wants another look soon.
  bool Check();

  // The disc in the drive now, read for a load that puts it into the engine
  // itself. Waits a while for a drive that is spinning up. Fails with the
  // reason (which says the drive is waited for) when there is none; the
  // watch then loads the next disc by itself.
  Result<std::unique_ptr<DiscSource>> TakeDisc();

  // Opening the tray takes the disc out of the engine and gives the drive
  // back first; a drive that then refuses gets its disc again, at the place
  // and in the state it played. Closing it only moves the tray: the disc is
  // read by the drive's next event, or by TakeDisc.
  Result<void> OpenTray() override;
  Result<void> CloseTray() override;
  std::string Note() const override;

  // True while the engine holds the disc this watch read, and the drive
  // still holds it.
  bool Holding();

  // What the drive said at the last look.
  MediaStatus LastStatus() const;

  const std::shared_ptr<CdDrive>& Drive() const { return drive_; }

 private:
  Result<std::unique_ptr<DiscSource>> ReadDisc();
  void SetNote(const std::string& state);

  DriveEngine& engine_;
  const std::shared_ptr<CdDrive> drive_;
  const int speed_;
  const uint32_t aheadFrames_;

  std::mutex checkMutex_;  // one look at a time; held while the engine is told
  std::function<bool(int)> release_;  // gives the drive back from the disc this watch read
  bool loaded_ = false;    // the engine holds the disc this watch read
  int failures_ = 0;       // reads of the disc in the drive that failed
  bool unreadable_ = false;  // it failed kReadTries times: wait for another disc

  mutable std::mutex noteMutex_;  // never held while calling the engine
  std::string note_;
  MediaStatus last_ = MediaStatus::kNoDrive;  // guarded by noteMutex_
};

}  // namespace kesp::drive
