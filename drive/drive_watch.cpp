#include "drive/drive_watch.h"

#include <chrono>
#include <thread>

namespace kesp::drive {

namespace {

// How long a load waits for a drive that says it is not ready (a tray just
// closed, a disc spinning up), asking every quarter second.
constexpr int kSpinUpChecks = 60;
constexpr std::chrono::milliseconds kSpinUpStep{250};
// Reads of a disc before it is taken as unreadable: a drive can say it holds
// a disc a moment before its table of contents reads.
constexpr int kReadTries = 3;
// How long an eject waits for a read in flight to end before it tries.
constexpr int kReleaseMs = 5000;

// A device is "drive /dev/sr0"; "the first CD drive" names itself.
std::string Called(const std::string& name) { return (name.rfind('/', 0) == 0 ? "drive " : "") + name; }

}  // namespace

DriveWatch::DriveWatch(DriveEngine& engine, std::shared_ptr<CdDrive> drive, int speed, uint32_t aheadFrames)
    : engine_(engine), drive_(std::move(drive)), speed_(speed), aheadFrames_(aheadFrames) {
  SetNote("not looked at yet");
}

void DriveWatch::SetNote(const std::string& state) {
  std::lock_guard hold(noteMutex_);
  note_ = Called(drive_->Name()) + " at " + SpeedName(speed_) + (state.empty() ? "" : ", " + state);
}

std::string DriveWatch::Note() const {
  std::lock_guard hold(noteMutex_);
  return note_;
}

Result<std::unique_ptr<DiscSource>> DriveWatch::ReadDisc() {
  // The change that brought this disc is seen now; the next one is another.
  drive_->MediaChanged();
  Result<std::unique_ptr<DriveMedium>> medium = drive_->OpenMedium();
  if (!medium) return Failure{medium.error()};
  auto disc = std::make_unique<ReadAheadDisc>(std::move(medium).value(), "drive " + drive_->Name(), aheadFrames_);
  release_ = disc->Releaser();
  return disc;
}

bool DriveWatch::Holding() {
  std::lock_guard hold(checkMutex_);
  if (!loaded_ || drive_->Status() != MediaStatus::kDisc) return false;
  // The flag is read once: a swap seen here is the watch's own to act on.
  if (drive_->MediaChanged()) {
    engine_.Eject();
    loaded_ = false;
    return false;
  }
  return true;
}

MediaStatus DriveWatch::LastStatus() const {
  std::lock_guard hold(noteMutex_);
  return last_;
}

bool DriveWatch::Check() {
  std::lock_guard hold(checkMutex_);
  const MediaStatus status = drive_->Status();
  {
    std::lock_guard note(noteMutex_);
    last_ = status;
  }
  if (status != MediaStatus::kDisc && status != MediaStatus::kNotReady) {
    if (loaded_) engine_.Eject();
    loaded_ = false;
    unreadable_ = false;
    failures_ = 0;
    SetNote(status == MediaStatus::kNoDrive ? "waiting for a CD drive" : MediaStatusName(status));
    return false;
  }
  if (status == MediaStatus::kNotReady) {
    SetNote("not ready");
    return true;
  }
  if ((loaded_ || unreadable_) && drive_->MediaChanged()) {
    // Swapped between two looks: the disc in the drive is another.
    if (loaded_) engine_.Eject();
    loaded_ = false;
    unreadable_ = false;
    failures_ = 0;
  }
  if (loaded_ || unreadable_) return false;
  Result<std::unique_ptr<DiscSource>> disc = ReadDisc();
  if (!disc) {
    // A few tries, then it is looked at again only once the disc has gone:
    // a disc that cannot be read does not become readable by asking.
    unreadable_ = ++failures_ >= kReadTries;
    SetNote(disc.error());
    return !unreadable_;
  }
  engine_.Load(std::move(disc).value());
  loaded_ = true;
  failures_ = 0;
  SetNote("");
  return false;
}

Result<std::unique_ptr<DiscSource>> DriveWatch::TakeDisc() {
  std::lock_guard hold(checkMutex_);
  MediaStatus status = drive_->Status();
  for (int i = 0; i < kSpinUpChecks && status == MediaStatus::kNotReady; ++i) {
    std::this_thread::sleep_for(kSpinUpStep);
    status = drive_->Status();
  }
  {
    std::lock_guard note(noteMutex_);
    last_ = status;
  }
  if (status != MediaStatus::kDisc) {
    loaded_ = false;
    unreadable_ = false;
    const std::string state = status == MediaStatus::kNoDrive ? "waiting for a CD drive" : MediaStatusName(status);
    SetNote(state);
    return Failure{Called(drive_->Name()) + ": " + state + "; its next disc goes in by itself"};
  }
  Result<std::unique_ptr<DiscSource>> disc = ReadDisc();
  unreadable_ = !disc;
  failures_ = disc ? 0 : kReadTries;
  loaded_ = disc.ok();
  SetNote(disc ? "" : disc.error());
  return disc;
}

Result<void> DriveWatch::OpenTray() {
  EngineStatus before;
  bool had = false;
  {
    std::lock_guard hold(checkMutex_);
    had = loaded_;
    if (loaded_) {
      before = engine_.Status();
      engine_.Eject();
      loaded_ = false;
    }
    // A read in flight ends first; a drive hung in one is tried regardless.
    if (release_) release_(kReleaseMs);
    release_ = nullptr;
  }
  // The tray is moved without the watch's lock: the drive's own event for
  // it may reach the watch at once, on this thread or another.
  if (Result<void> ejected = drive_->Eject(); !ejected) {
    std::lock_guard hold(checkMutex_);
    if (!had) return ejected;
    Result<std::unique_ptr<DiscSource>> disc = ReadDisc();
    if (!disc) return ejected;
    engine_.Load(std::move(disc).value());
    loaded_ = true;
    // The play is put back as it was. Its status is let go: a disc that
    // cannot play there again is left stopped, which its status shows, and
    // the caller reports the failed eject, the one thing that was asked.
    if (before.state != PlayState::kStopped && before.playEnd > before.absoluteFrame)
      (void)engine_.Play(before.absoluteFrame, before.playEnd - before.absoluteFrame, before.state);
    return ejected;
  }
  std::lock_guard hold(checkMutex_);
  loaded_ = false;
  unreadable_ = false;
  SetNote("tray open");
  return {};
}

Result<void> DriveWatch::CloseTray() { return drive_->CloseTray(); }

}  // namespace kesp::drive
