/*
 * Simulates a CD drive in memory: tray, disc, cable and read faults are fields of one State that
 * the drive shares with the media it opens. Calls on the drive change that State under its mutex,
 * and changes to tray, disc or cable are announced to the listener once the mutex is free.
 * OpenMedium() hands out a medium whose reads consult the State first, wait or sleep as scripted,
 * then take audio from the underlying disc source and silence the failing frames. Eject() refuses
 * until such media are destroyed.
 */
#include "drive/scripted_drive.h"

#include <algorithm>
#include <random>
#include <thread>

namespace kesp::drive {

// Owned jointly by the drive and its media, so a medium can outlive the drive. Once constructed,
// its fields are touched only under the mutex.
struct ScriptedDrive::State {
  mutable std::mutex mutex;
  // Serves both a read waiting for Release() and a caller of WaitUntilHeld(), so signals go to all
  // waiters.
  mutable std::condition_variable changed;
  bool plugged = true;
  bool trayOpen = false;
  std::shared_ptr<DiscSource> disc;
  bool mediaChanged = false;  // a disc out or in since MediaChanged() asked
  std::string refusal;
  struct Range {
    uint32_t from, to;
    std::chrono::milliseconds delay;
    bool fail;
  };
  std::vector<Range> ranges;
  // UINT32_MAX stands for no hold.
  uint32_t holdAt = UINT32_MAX;
  bool held = false;  // a read waits at the hold
  bool randomStalls = false;
  double probability = 0;
  int minMs = 0, maxMs = 0;
  std::mt19937 random;
  double framesPerSecond = 0;
  uint64_t reads = 0;
  uint64_t stalls = 0;
  int openMedia = 0;  // discs read and not yet given back
  std::function<void()> listener;
};

namespace {

class ScriptedMedium final : public DriveMedium {
 public:
  ScriptedMedium(std::shared_ptr<ScriptedDrive::State> state, std::shared_ptr<DiscSource> disc)
      : state_(std::move(state)), disc_(std::move(disc)), toc_(disc_->GetToc()), text_(disc_->Text()) {}
  // Until this runs, Eject() reports the drive as busy.
  ~ScriptedMedium() override {
    std::lock_guard lock(state_->mutex);
    --state_->openMedia;
  }

  const Toc& GetToc() const override { return toc_; }
  DiscText Text() const override { return text_; }

  // Settles delay and failures under the lock, then sleeps and reads without it, so the drive can
  // still be operated during a slow read.
  SectorRead ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    std::chrono::microseconds delay{0};
    bool fail = false;
    std::vector<uint32_t> bad;  // frames of the read on a failing stretch
    {
      std::unique_lock lock(state_->mutex);
      ++state_->reads;
      state_->changed.notify_all();
      const uint32_t end = frame + count;
      // A read of 20 frames from 100 covers 100 to 119: a hold at 119 stops it, one at 120 does
      // not.
      if (state_->holdAt >= frame && state_->holdAt < end) {
        state_->held = true;
        state_->changed.notify_all();
        // Waiting gives up the mutex, which lets Release() in. Moving the hold to another frame
        // does not free this read; only clearing it does.
        state_->changed.wait(lock, [&] { return state_->holdAt == UINT32_MAX; });
        state_->held = false;
      }
      for (const auto& r : state_->ranges) {
        if (r.from >= end || r.to <= frame) continue;
        // Overlapping ranges do not add up: 200 ms and 500 ms on the same read make 500 ms.
        delay = std::max<std::chrono::microseconds>(delay, r.delay);
        if (r.fail)
          for (uint32_t f = std::max(r.from, frame); f < std::min(r.to, end); ++f) bad.push_back(f);
      }
      // The order matters: nothing is drawn while stalls are off, and the increment, there only to
      // count, runs only when the draw falls below the probability.
      if (state_->randomStalls &&
          std::uniform_real_distribution<double>(0, 1)(state_->random) < state_->probability &&
          ++state_->stalls > 0)
        delay = std::max<std::chrono::microseconds>(
            delay, std::chrono::milliseconds(
                       std::uniform_int_distribution<int>(state_->minMs, state_->maxMs)(state_->random)));
      // Pace comes on top of any scripted delay: 75 frames at 300 a second add 250,000
      // microseconds.
      if (state_->framesPerSecond > 0)
        delay += std::chrono::microseconds(static_cast<int64_t>(1e6 * count / state_->framesPerSecond));
      // A disc taken out from under the reader reads no more.
      fail = fail || state_->disc != disc_ || state_->trayOpen || !state_->plugged;
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    SectorRead result;
    if (fail) {
      // The whole read becomes silence, two samples (left and right) per sample pair, but only its
      // first frame is listed as an error.
      std::fill(out, out + size_t{count} * kSamplesPerFrame * 2, int16_t{0});
      result.ok = false;
      result.readErrors.push_back(frame);
      return result;
    }
    result.ok = disc_->ReadAudio(frame, count, out);
    // Sectors that do not read come back as silence, as paranoia leaves a
    // sector it gave up on, and the rest of the read is sound.
    std::sort(bad.begin(), bad.end());
    // Failing ranges 10 to 20 and 15 to 25 both list frames 15 to 19. Without the sort and this
    // erase, those would be reported twice.
    bad.erase(std::unique(bad.begin(), bad.end()), bad.end());
    for (const uint32_t f : bad) {
      // Done after the disc's read, which would otherwise overwrite the silence. In a read from
      // 100, frame 103 is the fourth in the buffer.
      std::fill(out + size_t{f - frame} * kSamplesPerFrame * 2, out + size_t{f - frame + 1} * kSamplesPerFrame * 2,
                int16_t{0});
      result.concealed.push_back(f);
      result.readErrors.push_back(f);
    }
    return result;
  }

 private:
  std::shared_ptr<ScriptedDrive::State> state_;
  // Compared by pointer with the disc now in the drive. Must be declared before the two members
  // below, which are initialised from it.
  std::shared_ptr<DiscSource> disc_;
  const Toc toc_;
  const DiscText text_;
};

}  // namespace

ScriptedDrive::ScriptedDrive(std::string name, std::shared_ptr<DiscSource> disc)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
  state_->disc = std::move(disc);
}

// Frees a held read, which would otherwise wait for good on a State that outlives the drive.
ScriptedDrive::~ScriptedDrive() { Release(); }

// Calls a copy of the listener with the mutex free, so the listener may call Status() or
// OpenMedium() without deadlock. Callers must have let go of the mutex too.
void ScriptedDrive::Announce() {
  std::function<void()> listener;
  {
    std::lock_guard lock(state_->mutex);
    listener = state_->listener;
  }
  if (listener) listener();
}

void ScriptedDrive::OpenTrayByHand() {
  { std::lock_guard lock(state_->mutex); state_->trayOpen = true; }
  Announce();
}

void ScriptedDrive::TakeDiscOut() {
  { std::lock_guard lock(state_->mutex); if (state_->trayOpen && state_->disc) { state_->disc.reset(); state_->mediaChanged = true; } }
  Announce();
}

// Reads on a medium of the previous disc fail from here on, since they compare discs.
void ScriptedDrive::PutDiscIn(std::shared_ptr<DiscSource> disc) {
  { std::lock_guard lock(state_->mutex); state_->disc = std::move(disc); state_->mediaChanged = true; }
  Announce();
}

void ScriptedDrive::CloseTrayByHand() {
  { std::lock_guard lock(state_->mutex); state_->trayOpen = false; }
  Announce();
}

// Disc and tray stay as they were, so PlugIn() brings the same disc back with no media change
// noted.
void ScriptedDrive::Unplug() {
  { std::lock_guard lock(state_->mutex); state_->plugged = false; }
  Announce();
}

void ScriptedDrive::PlugIn() {
  { std::lock_guard lock(state_->mutex); state_->plugged = true; }
  Announce();
}

// Ranges accumulate, and later calls add to earlier ones.
void ScriptedDrive::SlowReads(uint32_t from, uint32_t to, std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->ranges.push_back({from, to, delay, false});
}

void ScriptedDrive::FailReads(uint32_t from, uint32_t to) {
  std::lock_guard lock(state_->mutex);
  state_->ranges.push_back({from, to, std::chrono::milliseconds(0), true});
}

void ScriptedDrive::HoldReadsAt(uint32_t frame) {
  std::lock_guard lock(state_->mutex);
  state_->holdAt = frame;
}

void ScriptedDrive::Release() {
  std::lock_guard lock(state_->mutex);
  state_->holdAt = UINT32_MAX;
  state_->changed.notify_all();
}

// Seeding restarts the sequence, so the same seed and order of reads repeat the same stalls. minMs
// must not exceed maxMs.
void ScriptedDrive::RandomStalls(double probability, int minMs, int maxMs, uint32_t seed) {
  std::lock_guard lock(state_->mutex);
  state_->randomStalls = true;
  state_->probability = probability;
  state_->minMs = minMs;
  state_->maxMs = maxMs;
  state_->random.seed(seed);
}

void ScriptedDrive::PaceReads(double framesPerSecond) {
  std::lock_guard lock(state_->mutex);
  state_->framesPerSecond = framesPerSecond;
}

void ScriptedDrive::RefuseTray(const std::string& why) {
  std::lock_guard lock(state_->mutex);
  state_->refusal = why;
}

void ScriptedDrive::OnEvent(std::function<void()> listener) {
  std::lock_guard lock(state_->mutex);
  state_->listener = std::move(listener);
}

uint64_t ScriptedDrive::ReadsStarted() const {
  std::lock_guard lock(state_->mutex);
  return state_->reads;
}

uint64_t ScriptedDrive::RandomStallsMade() const {
  std::lock_guard lock(state_->mutex);
  return state_->stalls;
}

// Tells whether a read is held now: one already released no longer counts.
bool ScriptedDrive::WaitUntilHeld(int timeoutMs) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state_->held; });
}

MediaStatus ScriptedDrive::Status() {
  std::lock_guard lock(state_->mutex);
  if (!state_->plugged) return MediaStatus::kNoDrive;
  if (state_->trayOpen) return MediaStatus::kTrayOpen;
  return state_->disc ? MediaStatus::kDisc : MediaStatus::kNoDisc;
}

// Asking clears the flag, so several swaps between two calls show as one.
bool ScriptedDrive::MediaChanged() {
  std::lock_guard lock(state_->mutex);
  const bool changed = state_->mediaChanged;
  state_->mediaChanged = false;
  return changed;
}

Result<void> ScriptedDrive::Eject() {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->plugged) {
      return Failure{"no CD drive at " + name_};
    }
    if (!state_->refusal.empty()) {
      return Failure{"cannot open the tray of " + name_ + ": " + state_->refusal};
    }
    // As the kernel does: the tray opens only for the drive's one opener.
    if (state_->openMedia > 0) {
      return Failure{"cannot open the tray of " + name_ + ": the drive is busy (its disc is still open)"};
    }
    // The disc stays in the open tray: CloseTray() brings it back, and TakeDiscOut() removes it.
    state_->trayOpen = true;
  }
  Announce();
  return {};
}

Result<void> ScriptedDrive::CloseTray() {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->plugged) {
      return Failure{"no CD drive at " + name_};
    }
    if (!state_->refusal.empty()) {
      return Failure{"cannot close the tray of " + name_ + ": " + state_->refusal};
    }
    state_->trayOpen = false;
  }
  Announce();
  return {};
}

Result<std::unique_ptr<DriveMedium>> ScriptedDrive::OpenMedium() {
  std::lock_guard lock(state_->mutex);
  if (!state_->plugged) {
    return Failure{"no CD drive at " + name_};
  }
  if (state_->trayOpen || !state_->disc) {
    return Failure{"no disc in " + name_};
  }
  const Toc& toc = state_->disc->GetToc();
  // A table without tracks is refused as well, as none_of is true for an empty range.
  if (std::none_of(toc.tracks.begin(), toc.tracks.end(), [](const TocTrack& t) { return t.audio; })) {
    return Failure{"no audio disc in " + name_ + " (it holds data tracks only)"};
  }
  ++state_->openMedia;  // given back by the medium's destructor
  return std::make_unique<ScriptedMedium>(state_, state_->disc);
}

}  // namespace kesp::drive
