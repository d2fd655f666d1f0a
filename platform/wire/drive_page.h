// The drive-state page: a page of shared memory in which the drive service
// keeps the state of its drive for its clients, so that the player reads the
// drive's answers to its many small questions (the disc's table, the position,
// the audio status) from memory instead of asking over the socket each time.
//
// The service makes the page (a sealed memfd) and hands it to each client that
// asks, over the socket with SCM_RIGHTS; the client maps it read-only. The
// service rewrites it under its engine's lock on every change of state, and
// while playing after every stretch of audio it plays, with a time base: the
// monotonic time at which the audio up to the head will have been played, so
// that a reader places the position between two rewrites exactly.
//
// A sequence counter guards each rewrite (odd while one is in progress); a
// reader copies the state out and takes it only when the counter was even
// and unchanged around the copy. The owner word holds the thread id of a
// thread of the service that lives as long as the page is served; the kernel
// marks the word (FUTEX_OWNER_DIED) when that thread dies with its process,
// however it dies, and the service clears it when it ends cleanly. So a
// reader sees that the service is gone without a system call.
//
// Only questions without side effects are answered from the page: the
// install check (AX=1500h), the device list (AX=1501h) and the IOCTL INPUT
// blocks media changed, disc info, track info, Q-channel and audio status.
// Everything else (the commands, every request the drive refuses for its
// form, and the media-changed query while a change waits to be reported,
// which the drive reports only once) still travels over the socket.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/multiplex.h"
#include "platform/wire/control_blocks.h"

namespace kesp::wire {

constexpr size_t kPageTracks = 99;

// The drive as it stands: what the page holds, and what a reader copies out.
struct DriveState {
  uint16_t driveLetter = 0;
  // The far pointer to the driver's device header that the device list
  // (AX=1501h) hands out.
  uint16_t deviceHeaderOffset = 0, deviceHeaderSegment = 0;
  uint8_t discIn = 0;  // 0: the tray is open, every question is "not ready"
  PagePlay play = PagePlay::kStopped;
  uint8_t haveRange = 0;   // a play range is set (playing, paused, or stopped in its range)
  // A disc change the media-changed query has not yet reported: the drive
  // reports it once, so that query goes over the socket while this is set.
  uint8_t mediaChanged = 0;
  uint8_t first = 0, last = 0;
  uint8_t trackCount = 0;  // entries of `tracks` in use
  uint32_t head = 0;       // frame under the head; while playing, the next to be played
  uint32_t headPair = 0;   // sample pairs of `head` already played (0..587)
  uint32_t playStart = 0;  // start of the last play range
  uint32_t playEnd = 0;    // its end (exclusive)
  uint32_t leadOut = 0;
  // While playing: CLOCK_MONOTONIC nanoseconds at which the audio up to
  // (head, headPair) will have been played. Before that instant the position
  // is that far behind the head; after it, the head itself.
  int64_t headHeardAt = 0;
  PageTrack tracks[kPageTracks];
};

// CLOCK_MONOTONIC now, in nanoseconds (through the vDSO: no system call).
int64_t MonotonicNanos();

// The service's side: makes the page and rewrites it. Publish is called by
// one thread at a time (under the engine's lock).
class DrivePageWriter {
 public:
  // Null, with the reason in `error`, when no page can be made.
  static std::unique_ptr<DrivePageWriter> Create(std::string& error);
  ~DrivePageWriter();  // clears the owner word: readers fall back to the socket
  DrivePageWriter(const DrivePageWriter&) = delete;
  DrivePageWriter& operator=(const DrivePageWriter&) = delete;

  void Publish(const DriveState& state);
  // The descriptor to hand to clients (the writer keeps it).
  int Descriptor() const { return fd_; }

 private:
  struct Keeper;
  DrivePageWriter() = default;
  int fd_ = -1;
  void* map_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<Keeper> keeper_;
};

// The client's side: a page mapped read-only.
class DrivePageReader {
 public:
  // Takes `fd` (closes it in every case). Null, with the reason in `error`,
  // when it is not a drive page of this version.
  static std::unique_ptr<DrivePageReader> Map(int fd, std::string& error);
  ~DrivePageReader();
  DrivePageReader(const DrivePageReader&) = delete;
  DrivePageReader& operator=(const DrivePageReader&) = delete;

  // False when the service that keeps the page has gone or given it up.
  bool Alive() const;
  // A consistent copy of the state; false when the service has gone or no
  // consistent copy could be had (a writer that never finishes).
  bool Read(DriveState& out) const;

 private:
  DrivePageReader() = default;
  const void* map_ = nullptr;
  size_t size_ = 0;
};

// The control blocks' state of the drive into the page's state `s` (the
// table cut to kPageTracks; the letter, the device header and the time base
// are the writer's to set), and back out of it, with the head at `head` (the
// frame under it at the moment of the call) and the table borrowed from `s`.
void StoreBlockState(const ControlBlockState& b, DriveState& s);
ControlBlockState BlockStateOf(const DriveState& s, uint32_t head);

// Answers the INT 2Fh call from `state` at the monotonic time `nowNanos`,
// exactly as the drive would at that moment: true when it did, false when
// the call is not one the page answers (it must then go over the socket).
bool AnswerFromState(const DriveState& state, int64_t nowNanos, MultiplexRegs& regs,
                     std::span<uint8_t> memory, std::span<uint8_t> transfer);

}  // namespace kesp::wire
