#include "drive/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kesp::drive {

namespace {

// Frames the reader asks the drive for at a time (about 0.1 s): small
// enough that a seek is served soon, large enough for few calls.
constexpr uint32_t kReadChunkFrames = 8;
constexpr size_t kValuesPerFrame = size_t{kSamplesPerFrame} * 2;

}  // namespace

// What the reader thread and the disc share. The thread holds it too, so
// that a disc that goes while the drive is in a long read leaves the thread
// to end on its own once the read returns.
struct ReadAheadDisc::Shared {
  mutable std::mutex mutex;
  std::condition_variable wake;             // the reader: room, a seek, or quit
  mutable std::condition_variable arrived;  // frames came in
  std::unique_ptr<DriveMedium> medium;      // read by the reader thread only; null once given back
  bool reading = false;                     // a read of `medium` is in flight
  std::condition_variable released;         // `medium` was given back
  Toc toc;
  // The ring: frames [base, base + filled) of the disc, frame `base` in slot
  // `first`.
  std::vector<int16_t> ring;
  uint32_t capacity = 0;
  uint32_t base = 0;
  uint32_t filled = 0;
  uint32_t first = 0;
  uint64_t seeks = 0;     // moves of the window; a read begun before one is dropped
  bool active = false;    // the drive is read only once someone asked for a frame
  bool started = false;   // the reader thread runs
  bool quit = false;
  std::map<uint8_t, TrackDamage> damage;

  uint32_t EndOfDisc() const { return toc.leadOut; }

  // The track start after `frame`, or the lead-out: a read never crosses
  // one, so its damage belongs to one track.
  uint32_t NextBoundary(uint32_t frame) const {
    for (const TocTrack& t : toc.tracks)
      if (t.start > frame) return std::min(t.start, toc.leadOut);
    return toc.leadOut;
  }

  uint8_t TrackAt(uint32_t frame) const {
    uint8_t number = toc.tracks.front().number;
    for (const TocTrack& t : toc.tracks)
      if (t.start <= frame) number = t.number;
    return number;
  }

  void Count(uint32_t frame, uint32_t TrackDamage::*what) {
    const uint8_t track = TrackAt(frame);
    TrackDamage& d = damage[track];
    d.track = track;
    ++(d.*what);
  }

  // Moves the window to begin at `frame`: frames before it are dropped, and
  // a frame outside the window starts it afresh there. Under `mutex`.
  void MoveTo(const std::shared_ptr<Shared>& self, uint32_t frame) {
    active = true;
    // The thread starts with the first read, so that a disc that is never
    // played never spins, and one made before the service detaches reads
    // in the process that stays.
    if (!started) {
      started = true;
      std::thread(&Shared::Run, self).detach();
    }
    if (frame >= base && frame <= base + filled) {
      const uint32_t drop = frame - base;
      if (drop == 0) return;
      base = frame;
      filled -= drop;
      first = (first + drop) % capacity;
    } else {
      base = frame;
      filled = 0;
      first = 0;
      ++seeks;
    }
    wake.notify_all();
  }

  // Copies up to `count` frames from the start of the window. Under `mutex`.
  uint32_t CopyOut(uint32_t count, int16_t* out) const {
    const uint32_t n = std::min(count, filled);
    for (uint32_t i = 0; i < n; ++i) {
      const size_t slot = (first + i) % capacity;
      std::memcpy(out + i * kValuesPerFrame, ring.data() + slot * kValuesPerFrame,
                  kValuesPerFrame * sizeof(int16_t));
    }
    return n;
  }

  // Stops the reader and gives the medium back now, or, with a read in
  // flight, once it returns. Under `mutex`.
  void Close() {
    quit = true;
    if (!reading) medium.reset();
    wake.notify_all();
    arrived.notify_all();
    released.notify_all();
  }

  static void Run(std::shared_ptr<Shared> self) {
    std::vector<int16_t> chunk(kReadChunkFrames * kValuesPerFrame);
    std::unique_lock lock(self->mutex);
    for (;;) {
      self->wake.wait(lock, [&] {
        return self->quit ||
               (self->active && self->filled < self->capacity && self->base + self->filled < self->EndOfDisc());
      });
      if (self->quit) return;
      const uint32_t from = self->base + self->filled;
      const uint32_t n = std::min({kReadChunkFrames, self->capacity - self->filled,
                                   self->NextBoundary(from) - from});
      const uint64_t seeks = self->seeks;
      self->reading = true;
      lock.unlock();
      const SectorRead read = self->medium->ReadAudio(from, n, chunk.data());
      lock.lock();
      self->reading = false;
      if (self->quit) {
        self->Close();
        return;
      }
      if (seeks != self->seeks) continue;  // the play moved meanwhile
      for (uint32_t i = 0; i < n; ++i) {
        const size_t slot = (self->first + self->filled + i) % self->capacity;
        std::memcpy(self->ring.data() + slot * kValuesPerFrame, chunk.data() + i * kValuesPerFrame,
                    kValuesPerFrame * sizeof(int16_t));
      }
      self->filled += n;
      // A read the medium failed as a whole is played as silence: every
      // sector of it is concealed.
      if (!read.ok) {
        for (uint32_t f = from; f < from + n; ++f) self->Count(f, &TrackDamage::concealed);
        if (read.readErrors.empty()) self->Count(from, &TrackDamage::readErrors);
      }
      for (const uint32_t f : read.concealed)
        if (read.ok || f < from || f >= from + n) self->Count(f, &TrackDamage::concealed);
      for (const uint32_t f : read.readErrors) self->Count(f, &TrackDamage::readErrors);
      self->arrived.notify_all();
    }
  }
};

ReadAheadDisc::ReadAheadDisc(std::unique_ptr<DriveMedium> medium, std::string describe, uint32_t aheadFrames)
    : toc_(medium->GetToc()), text_(medium->Text()), describe_(std::move(describe)),
      shared_(std::make_shared<Shared>()) {
  shared_->toc = toc_;
  shared_->capacity = std::max(aheadFrames, kFramesPerSecond);
  shared_->ring.assign(size_t{shared_->capacity} * kValuesPerFrame, 0);
  shared_->base = toc_.tracks.front().start;
  shared_->medium = std::move(medium);
}

ReadAheadDisc::~ReadAheadDisc() {
  std::lock_guard lock(shared_->mutex);
  shared_->Close();
}

std::function<bool(int)> ReadAheadDisc::Releaser() const {
  return [shared = shared_](int timeoutMs) {
    std::unique_lock lock(shared->mutex);
    shared->Close();
    return shared->released.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return shared->medium == nullptr; });
  };
}

uint32_t ReadAheadDisc::ReadWithoutWaiting(uint32_t frame, uint32_t count, int16_t* out) {
  std::lock_guard lock(shared_->mutex);
  shared_->MoveTo(shared_, frame);
  // Past the lead-out there is nothing to read and nothing to wait for.
  if (frame >= toc_.leadOut) {
    std::fill(out, out + size_t{count} * kValuesPerFrame, int16_t{0});
    return count;
  }
  return shared_->CopyOut(count, out);
}

bool ReadAheadDisc::ReadAudio(uint32_t frame, uint32_t count, int16_t* out) {
  uint32_t done = 0;
  while (done < count) {
    std::unique_lock lock(shared_->mutex);
    const uint32_t at = frame + done;
    int16_t* into = out + size_t{done} * kValuesPerFrame;
    if (at >= toc_.leadOut) {
      std::fill(into, out + size_t{count} * kValuesPerFrame, int16_t{0});
      return true;
    }
    shared_->MoveTo(shared_, at);
    shared_->arrived.wait(lock, [&] { return shared_->quit || shared_->filled > 0; });
    if (shared_->quit) {
      std::fill(into, out + size_t{count} * kValuesPerFrame, int16_t{0});
      return false;
    }
    done += shared_->CopyOut(count - done, into);
  }
  return true;
}

uint32_t ReadAheadDisc::WaitBuffered(uint32_t frame, uint32_t atLeast, int timeoutMs) const {
  std::unique_lock lock(shared_->mutex);
  const auto have = [&]() -> uint32_t {
    if (frame < shared_->base || frame > shared_->base + shared_->filled) return 0;
    return shared_->base + shared_->filled - frame;
  };
  shared_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return have() >= atLeast || shared_->base + shared_->filled >= toc_.leadOut || shared_->filled == shared_->capacity;
  });
  return have();
}

size_t ReadAheadDisc::BufferBytes() const { return shared_->ring.size() * sizeof(int16_t); }

std::vector<DiscSource::TrackDamage> ReadAheadDisc::Damage() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<TrackDamage> out;
  for (const auto& [track, d] : shared_->damage) out.push_back(d);
  return out;
}

}  // namespace kesp::drive
