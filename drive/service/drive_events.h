// The thread that tells a DriveWatch when to look at its drive: on udev's
// events for CD drives (a disc in or out, a tray opened, a drive plugged in
// or removed), and on its device node appearing in /dev, so that nothing
// wakes while nothing happens. Where no udev events come (no udev daemon,
// or a kernel that does not poll the drive for its medium) a drive that is
// there is asked every few seconds instead; one that is not there yet is
// only waited for.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "drive/drive_watch.h"

namespace kesp::drive {

class DriveEvents {
 public:
  // Seconds between looks where no events come.
  static constexpr int kPollSeconds = 2;

  // Starts watching for `watch`, looking once at the start.
  explicit DriveEvents(std::shared_ptr<DriveWatch> watch);
  ~DriveEvents();

  DriveEvents(const DriveEvents&) = delete;
  DriveEvents& operator=(const DriveEvents&) = delete;

  // True when a drive that is there is polled, for want of udev's events.
  bool Polls() const { return polls_; }

 private:
  void Run();

  std::shared_ptr<DriveWatch> watch_;
  struct Udev;
  std::unique_ptr<Udev> udev_;
  int quitFd_ = -1;
  int nodesFd_ = -1;      // inotify on the folder of the drive's node
  std::string nodeName_;  // the node's name in it; empty: any sr*
  bool polls_ = true;
  std::thread thread_;
};

}  // namespace kesp::drive
