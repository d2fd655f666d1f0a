// A drive that does what it is told: a tray a person opens and closes, discs
// put in and taken out, a cable pulled, reads that take long or fail on
// chosen sectors, a tray motor that refuses. Its discs are any disc source
// (images, tone discs), read as a drive would read them. For tests and
// benchmarks, which have no drive; the service sees it only as a CdDrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drive/cd_drive.h"

namespace kesp::drive {

class ScriptedDrive final : public CdDrive {
 public:
  // A drive called `name`, plugged in, tray closed on `disc` (null: empty).
  ScriptedDrive(std::string name, std::shared_ptr<DiscSource> disc);
  ~ScriptedDrive() override;

  // What a person does. Each tells the watcher (see OnEvent), as the kernel
  // tells udev.
  void OpenTrayByHand();
  void TakeDiscOut();  // only from an open tray
  void PutDiscIn(std::shared_ptr<DiscSource> disc);
  void CloseTrayByHand();
  void Unplug();
  void PlugIn();

  // What the medium does: reads that touch frames [from, to) take `delay`
  // each, or fail (silence, a read error), or hold until Release().
  void SlowReads(uint32_t from, uint32_t to, std::chrono::milliseconds delay);
  void FailReads(uint32_t from, uint32_t to);
  void HoldReadsAt(uint32_t frame);
  void Release();
  // Every read from here on takes a delay drawn from [minMs, maxMs] with the
  // given probability, from a generator seeded with `seed`.
  void RandomStalls(double probability, int minMs, int maxMs, uint32_t seed);
  // Every read takes as long as a drive reading `framesPerSecond` frames a
  // second would take (300 at 4×). 0: reads take no time.
  void PaceReads(double framesPerSecond);
  // The tray refuses to open while a disc read from it is still open, as the
  // kernel refuses a drive's eject to all but its one opener.
  // A tray whose motor refuses, with the drive's reason (a slot drive, a
  // locked door). Empty: it obeys again.
  void RefuseTray(const std::string& why);

  // Called on every change the drive would announce (from the thread that
  // made it).
  void OnEvent(std::function<void()> listener);

  // Reads begun (counted per call), for tests that wait for the reader, and
  // the random stalls drawn so far.
  uint64_t ReadsStarted() const;
  uint64_t RandomStallsMade() const;
  // Waits until a held read is waiting at the hold (or `timeoutMs` passed).
  bool WaitUntilHeld(int timeoutMs) const;

  std::string Name() const override { return name_; }
  MediaStatus Status() override;
  bool MediaChanged() override;
  Result<void> Eject() override;
  Result<void> CloseTray() override;
  Result<std::unique_ptr<DriveMedium>> OpenMedium() override;

  struct State;

 private:
  void Announce();
  const std::string name_;
  std::shared_ptr<State> state_;
};

}  // namespace kesp::drive
