// The thread that tells a DriveWatch when to look at its drive: on udev's
// events for CD drives (a disc in or out, a tray opened, a drive plugged in
// or removed), so that nothing wakes while nothing happens. Where no such
// events come (no udev daemon, or a kernel that does not poll the drive for
// its medium) it looks every few seconds instead.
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

  // Starts watching for `watch`, which must outlive this object. Looks once
  // at the start. `eventsOnly`: the drive announces its own changes (an
  // image has none to announce) and is never polled.
  DriveEvents(std::shared_ptr<DriveWatch> watch, bool eventsOnly);
  ~DriveEvents();

  DriveEvents(const DriveEvents&) = delete;
  DriveEvents& operator=(const DriveEvents&) = delete;

  // True when the drive is polled, for want of udev's events.
  bool Polls() const { return polls_; }

 private:
  void Run();

  std::shared_ptr<DriveWatch> watch_;
  struct Udev;
  std::unique_ptr<Udev> udev_;
  int quitFd_ = -1;
  bool polls_ = true;
  std::thread thread_;
};

}  // namespace kesp::drive
