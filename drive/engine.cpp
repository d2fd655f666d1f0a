#include "drive/engine.h"
#include "platform/wire/drive_page.h"
#include "platform/little_endian.h"
#include "platform/red_book.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kesp::drive {

namespace {

// The far pointer MSCDEX hands out for the driver's device header. Nothing
// dereferences it on this host; it only has to be a plausible real-mode
// segment:offset (C800:0000, an upper-memory address DOS drivers load at).
constexpr uint16_t kDeviceHeaderOffset = 0x0000;
constexpr uint16_t kDeviceHeaderSegment = 0xC800;

uint16_t Error(int16_t code) { return ErrorStatus(code); }

// How many frames Pull reads from the disc at a time (about 0.4 s): large
// enough to keep the per-read cost small, small enough for a short lock-free
// read on the audio thread.
constexpr uint32_t kPullChunkFrames = 32;

}  // namespace

DriveEngine::DriveEngine(std::unique_ptr<DiscSource> disc, uint16_t driveLetter)
    : driveLetter_(driveLetter), disc_(std::move(disc)) {
  ReadTable();
  ResetPlay();
  // A drive that has just come up with a disc in it says so once: a player
  // that knew another drive service (one that went away and came back) takes
  // this disc as a new one, even if its table of contents is the same.
  mediaChanged_ = disc_ != nullptr;
}

void DriveEngine::Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory,
                              std::span<uint8_t> transfer) {
  switch (regs.ax) {
    case kGetDriveCount:
      // One CD-ROM drive letter, and which one.
      regs.bx = 1;
      regs.cx = driveLetter_;
      return;
    case kGetDeviceList:
      // The device list: one entry of subunit and device header pointer.
      if (memory.size() < 5) {
        regs.carry = true;
        regs.ax = kInvalidFunction;
        return;
      }
      memory[0] = 0;
      StoreLe16(memory, 1, kDeviceHeaderOffset);
      StoreLe16(memory, 3, kDeviceHeaderSegment);
      regs.carry = false;
      return;
    case kSendRequest: {
      if (memory.size() < 5) {
        // Not even room for a status word: refuse the call itself.
        regs.carry = true;
        regs.ax = kInvalidFunction;
        return;
      }
      uint16_t status;
      if (regs.cx != driveLetter_) {
        // MSCDEX refuses a letter that is not a CD-ROM drive with carry set
        // and AX = 15. The status word says so too, so that a caller who
        // reads only the status word does not take the request as done.
        regs.carry = true;
        regs.ax = kInvalidDrive;
        status = static_cast<uint16_t>(Error(kUnknownUnit) | kStatusDone);
      } else {
        regs.carry = false;
        status = HandleRequest(memory, transfer);
      }
      StoreStatus(memory, status);
      return;
    }
    default:
      regs.carry = true;
      regs.ax = kInvalidFunction;
      return;
  }
}

uint16_t DriveEngine::HandleRequest(std::span<uint8_t> memory, std::span<uint8_t> transfer) {
  uint16_t status = 0;
  const RequestReader in(memory);
  const size_t length = in.Length();
  const uint8_t command = in.Command();
  size_t minimum = 0;
  switch (command) {
    case kCommandIoctlInput: minimum = kIoctlInputRequestLength; break;
    case kCommandPlayAudio: minimum = kPlayAudioRequestLength; break;
    case kCommandStopAudio:
    case kCommandResumeAudio: minimum = kShortRequestLength; break;
    default: break;
  }
  std::lock_guard lock(mutex_);
  if (length < kHeaderLength || length > memory.size()) {
    status = Error(kBadLength);
  } else if (in.Subunit() != 0) {
    status = Error(kUnknownUnit);
  } else if (minimum == 0) {
    status = Error(kUnknownCommand);
  } else if (length < minimum) {
    status = Error(kBadLength);
  } else {
    const std::span<const uint8_t> request = memory.first(length);
    switch (command) {
      case kCommandIoctlInput: status = IoctlInput(request, transfer); break;
      case kCommandPlayAudio: status = disc_ ? PlayAudio(request) : Error(kDriveNotReady); break;
      case kCommandStopAudio: status = disc_ ? StopAudio() : Error(kDriveNotReady); break;
      case kCommandResumeAudio: status = disc_ ? ResumeAudio() : Error(kDriveNotReady); break;
    }
  }
  status |= kStatusDone;
  if (state_ == PlayState::kPlaying) status |= kStatusBusy;
  return status;
}

uint16_t DriveEngine::IoctlInput(std::span<const uint8_t> request, std::span<uint8_t> transfer) {
  if (transfer.empty()) return Error(kBadLength);
  const uint8_t code = transfer[0];
  const size_t need = ControlBlockLength(code);
  if (need == 0) return Error(kUnknownCommand);
  const size_t transferLength = RequestReader(request).TransferLength();
  if (transferLength < need || transferLength > transfer.size()) return Error(kBadLength);

  const uint16_t error = wire::FillControlBlock(BlockState(), transfer);
  if (code == kControlMediaChanged && error == 0 && mediaChanged_) {
    // The change is reported once: the page's readers answer this query
    // themselves from now on.
    mediaChanged_ = false;
    PublishPage(pageHeardAt_);
  }
  return error;
}

uint16_t DriveEngine::PlayAudio(std::span<const uint8_t> request) {
  const RequestReader in(request);
  const uint8_t mode = in.PlayMode();
  const uint32_t raw = in.PlayStart();
  const uint32_t count = in.PlayCount();
  uint64_t start = 0;
  if (mode == kRedBookAddressing) {
    // Red Book: frame, second, minute, and a zero top byte.
    const uint32_t frame = raw & 0xFF, second = (raw >> 8) & 0xFF, minute = (raw >> 16) & 0xFF;
    if ((raw >> 24) != 0 || frame >= kFramesPerSecond || second >= 60)
      return Error(kSectorNotFound);
    start = minute * kFramesPerMinute + second * kFramesPerSecond + frame;
  } else if (mode == kHighSierraAddressing) {
    // High Sierra: a logical sector number, where sector 0 lies at 00:02:00.
    start = static_cast<uint64_t>(raw) + kLeadInFrames;
  } else {
    return Error(kGeneralFailure);
  }
  return PlayFrames(start, count, PlayState::kPlaying);
}

uint16_t DriveEngine::PlayFrames(uint64_t start, uint32_t count, PlayState as) {
  const uint32_t leadOut = disc_->GetToc().leadOut;
  if (start >= leadOut || count == 0) return Error(kSectorNotFound);
  // A count past the lead-out plays to the lead-out, as drives do.
  const uint64_t end = std::min<uint64_t>(start + count, leadOut);

  state_ = as;
  playStart_ = static_cast<uint32_t>(start);
  playEnd_ = static_cast<uint32_t>(end);
  head_ = playStart_;
  headPair_ = 0;
  haveRange_ = as != PlayState::kStopped;
  playedSincePlay_ = false;
  inGap_ = false;
  Changed();
  playing_.notify_all();
  return 0;
}

uint16_t DriveEngine::StopAudio() {
  // A playing drive pauses and keeps its resume point; any other drive drops
  // the resume point and is fully stopped.
  if (state_ == PlayState::kPlaying) {
    state_ = PlayState::kPaused;
  } else {
    state_ = PlayState::kStopped;
    haveRange_ = false;
  }
  Changed();
  return 0;
}

uint16_t DriveEngine::ResumeAudio() {
  if (state_ != PlayState::kPaused) return Error(kGeneralFailure);
  state_ = PlayState::kPlaying;
  Changed();
  playing_.notify_all();
  return 0;
}

wire::TrackPosition DriveEngine::Locate(uint32_t frame) const { return wire::LocateFrame(table_, frame); }

void DriveEngine::ReadTable() {
  table_.clear();
  if (!disc_) return;
  for (const TocTrack& t : disc_->GetToc().tracks)
    table_.push_back(wire::PageTrack{t.start, t.pregap, t.number, t.control, static_cast<uint8_t>(t.audio ? 1 : 0), 0});
}

wire::ControlBlockState DriveEngine::BlockState() const {
  wire::ControlBlockState b;
  b.discIn = disc_ != nullptr;
  b.play = state_ == PlayState::kPlaying  ? wire::PagePlay::kPlaying
           : state_ == PlayState::kPaused ? wire::PagePlay::kPaused
                                          : wire::PagePlay::kStopped;
  b.haveRange = haveRange_;
  b.mediaChanged = mediaChanged_;
  if (disc_) {
    const Toc& toc = disc_->GetToc();
    b.first = toc.first;
    b.last = toc.last;
    b.leadOut = toc.leadOut;
  }
  b.head = head_;
  b.playStart = playStart_;
  b.playEnd = playEnd_;
  b.tracks = table_;
  return b;
}

uint32_t DriveEngine::TrackStartFrame() const {
  if (!disc_ || disc_->GetToc().tracks.empty()) return 0;
  return disc_->GetToc().tracks.front().start;
}

void DriveEngine::ResetPlay() {
  state_ = PlayState::kStopped;
  haveRange_ = false;
  playStart_ = playEnd_ = 0;
  head_ = TrackStartFrame();
  headPair_ = 0;
  Changed();
}

void DriveEngine::SilenceDataTracks(const Toc& toc, uint32_t frame, uint32_t count,
                                    int16_t* pcm) const {
  for (size_t k = 0; k < toc.tracks.size(); ++k) {
    const TocTrack& t = toc.tracks[k];
    if (t.audio) continue;
    const uint32_t from = t.pregap;
    const uint32_t to = k + 1 < toc.tracks.size() ? toc.tracks[k + 1].pregap : toc.leadOut;
    const uint32_t a = std::max(from, frame), b = std::min(to, frame + count);
    if (a < b)
      std::memset(pcm + static_cast<size_t>(a - frame) * kSamplesPerFrame * 2, 0,
                  static_cast<size_t>(b - a) * kSamplesPerFrame * 2 * sizeof(int16_t));
  }
}

size_t DriveEngine::Pull(int16_t* out, size_t pairs) {
  std::lock_guard pullLock(pullMutex_);
  size_t done = 0;
  while (done < pairs) {
    std::shared_ptr<DiscSource> disc;
    uint32_t frame = 0, pairOffset = 0, frames = 0;
    uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      if (state_ != PlayState::kPlaying || !disc_) break;
      frame = head_;
      pairOffset = headPair_;
      const uint64_t want = (pairOffset + (pairs - done) + kSamplesPerFrame - 1) / kSamplesPerFrame;
      frames = static_cast<uint32_t>(
          std::min<uint64_t>({want, playEnd_ - head_, kPullChunkFrames}));
      disc = disc_;
      generation = generation_;
    }
    // A pull rarely ends on a frame boundary (50 ms is 3.75 frames). The
    // frame it ended in is still in `scratch_`, and the next pull takes it
    // from there: every frame of sequential play is read from the disc once,
    // so a decoder never seeks back and a generated disc renders only what
    // is played.
    const int16_t* pcm;
    if (cachedDisc_.lock() == disc && frame >= cachedFrame_ && frame < cachedFrame_ + cachedFrames_) {
      frames = std::min(frames, cachedFrame_ + cachedFrames_ - frame);
      pcm = scratch_.data() + static_cast<size_t>(frame - cachedFrame_) * kSamplesPerFrame * 2;
    } else {
      // The disc is read without the lock, so a slow medium never holds up the
      // requests; `disc` keeps the source alive should the tray open meanwhile.
      // A drive read ahead on its own thread gives only what has come in.
      scratch_.assign(static_cast<size_t>(frames) * kSamplesPerFrame * 2, 0);
      frames = disc->ReadWithoutWaiting(frame, frames, scratch_.data());
      cachedDisc_ = disc;
      cachedFrame_ = frame;
      cachedFrames_ = frames;
      if (frames == 0) {
        // The drive has not given the next frame yet. The rest of this pull
        // is silence and the head stays where it is, so play goes on at
        // the right place once the frame comes. Silence before the first
        // frame of a play is the drive spinning up, not a gap in it.
        std::lock_guard lock(mutex_);
        if (generation != generation_) continue;
        if (playedSincePlay_) {
          if (!inGap_) ++gaps_;
          inGap_ = true;
          gapPairs_ += pairs - done;
        }
        std::fill(out + done * 2, out + pairs * 2, 0);
        return pairs;
      }
      SilenceDataTracks(disc->GetToc(), frame, frames, scratch_.data());
      pcm = scratch_.data();
    }

    std::lock_guard lock(mutex_);
    if (generation != generation_) continue;  // a request moved the head meanwhile
    playedSincePlay_ = true;
    inGap_ = false;
    const size_t available = static_cast<size_t>(frames) * kSamplesPerFrame - pairOffset;
    const size_t n = std::min(available, pairs - done);
    std::memcpy(out + done * 2, pcm + static_cast<size_t>(pairOffset) * 2, n * 2 * sizeof(int16_t));
    if (const uint32_t gain = gain_.load(std::memory_order_relaxed); gain < 65536) {
      for (int16_t* s = out + done * 2; s < out + (done + n) * 2; ++s)
        *s = static_cast<int16_t>((int32_t{*s} * static_cast<int32_t>(gain)) / 65536);
    }
    done += n;
    const uint64_t total = pairOffset + n;
    head_ += static_cast<uint32_t>(total / kSamplesPerFrame);
    headPair_ = static_cast<uint32_t>(total % kSamplesPerFrame);
    // What was pulled is heard over the time it lasts, from about now: the
    // page's readers place the position within it by the clock.
    PublishPage(wire::MonotonicNanos() +
                static_cast<int64_t>(done) * 1'000'000'000 / (int64_t{kSamplesPerFrame} * kFramesPerSecond));
    if (head_ >= playEnd_) {
      // The range is played: the drive stops by itself, its head resting on
      // the last frame it played, which keeps the Q-channel inside the disc.
      state_ = PlayState::kStopped;
      head_ = playEnd_ - 1;
      headPair_ = 0;
      Changed();
    }
  }
  std::fill(out + done * 2, out + pairs * 2, 0);
  return done;
}

uint64_t DriveEngine::Advance(uint64_t pairs) {
  constexpr size_t kStep = 4096;
  std::vector<int16_t> sink(kStep * 2);
  uint64_t played = 0;
  while (pairs > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(pairs, kStep));
    played += Pull(sink.data(), n);
    pairs -= n;
  }
  return played;
}

void DriveEngine::WaitUntilPlaying(const std::atomic<bool>& quit) {
  std::unique_lock lock(mutex_);
  playing_.wait(lock, [&] { return quit.load() || state_ == PlayState::kPlaying; });
}

void DriveEngine::Wake() {
  { std::lock_guard lock(mutex_); }
  playing_.notify_all();
}

void DriveEngine::Eject() {
  // The disc goes after the lock is given up: a drive's disc stops its
  // reader as it goes, which must not hold up the audio thread.
  std::shared_ptr<DiscSource> old;
  std::lock_guard lock(mutex_);
  old = std::move(disc_);
  ReadTable();
  found_ = {};
  coverArt_.clear();
  ResetPlay();
  mediaChanged_ = true;
  gaps_ = gapPairs_ = 0;
  PublishPage(wire::MonotonicNanos());
  if (discListener_) discListener_();
}

void DriveEngine::Load(std::unique_ptr<DiscSource> disc) {
  std::shared_ptr<DiscSource> old;
  std::lock_guard lock(mutex_);
  old = std::move(disc_);
  disc_ = std::move(disc);
  ReadTable();
  found_ = {};
  coverArt_.clear();
  ResetPlay();
  mediaChanged_ = true;
  gaps_ = gapPairs_ = 0;
  PublishPage(wire::MonotonicNanos());
  if (discListener_) discListener_();
}

void DriveEngine::SetFoundTitles(const DiscSource* disc, DiscText found, std::string coverArt) {
  std::lock_guard lock(mutex_);
  if (!disc_ || disc_.get() != disc) return;
  found_ = std::move(found);
  coverArt_ = std::move(coverArt);
  // Not Changed(): the head has not moved, so a pull in flight stays valid.
  if (listener_) listener_();
}

void DriveEngine::SetDiscListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  discListener_ = std::move(listener);
}

void DriveEngine::Changed() {
  ++generation_;
  PublishPage(wire::MonotonicNanos());
  if (listener_) listener_();
}

void DriveEngine::SetPage(wire::DrivePageWriter* page) {
  std::lock_guard lock(mutex_);
  page_ = page;
  PublishPage(wire::MonotonicNanos());
}

void DriveEngine::PublishPage(int64_t heardAt) {
  if (page_ == nullptr) return;
  pageHeardAt_ = heardAt;
  wire::DriveState s;
  s.driveLetter = driveLetter_;
  s.deviceHeaderOffset = kDeviceHeaderOffset;
  s.deviceHeaderSegment = kDeviceHeaderSegment;
  wire::StoreBlockState(BlockState(), s);
  s.headPair = headPair_;
  s.headHeardAt = heardAt;
  page_->Publish(s);
}

void DriveEngine::SetChangeListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

uint16_t DriveEngine::Play(uint32_t start, uint32_t frames, PlayState as) {
  std::lock_guard lock(mutex_);
  return disc_ ? PlayFrames(start, frames, as) : Error(kDriveNotReady);
}

uint16_t DriveEngine::Stop() {
  std::lock_guard lock(mutex_);
  return disc_ ? StopAudio() : Error(kDriveNotReady);
}

uint16_t DriveEngine::Resume() {
  std::lock_guard lock(mutex_);
  return disc_ ? ResumeAudio() : Error(kDriveNotReady);
}

void DriveEngine::SetVolume(double volume) {
  const double v = std::isnan(volume) ? 1.0 : std::clamp(volume, 0.0, 1.0);
  std::lock_guard lock(mutex_);
  volume_.store(v, std::memory_order_relaxed);
  gain_.store(static_cast<uint32_t>(std::lround(v * 65536)), std::memory_order_relaxed);
  if (listener_) listener_();
}

double DriveEngine::Volume() const { return volume_.load(std::memory_order_relaxed); }

void DriveEngine::Attach(std::shared_ptr<PhysicalDrive> drive) {
  std::shared_ptr<PhysicalDrive> old;
  std::lock_guard lock(mutex_);
  old = std::move(drive_);
  drive_ = std::move(drive);
}

std::shared_ptr<PhysicalDrive> DriveEngine::Attached() const {
  std::lock_guard lock(mutex_);
  return drive_;
}

std::shared_ptr<const DiscSource> DriveEngine::Disc() const {
  std::lock_guard lock(mutex_);
  return disc_;
}

void DriveEngine::SetOutputEnded(std::string why) {
  std::lock_guard lock(mutex_);
  outputEnded_ = std::move(why);
}

EngineStatus DriveEngine::Status() const {
  std::lock_guard lock(mutex_);
  EngineStatus s;
  s.discIn = disc_ != nullptr;
  if (disc_) {
    s.disc = disc_->Describe();
    s.tracks = disc_->GetToc().tracks.size();
    s.leadOut = disc_->GetToc().leadOut;
    s.damage = disc_->Damage();
    s.text = MergeTexts(disc_->Text(), found_);
    s.coverArt = coverArt_;
  }
  if (drive_) s.drive = drive_->Note();
  s.gaps = gaps_;
  s.gapPairs = gapPairs_;
  s.state = state_;
  const wire::TrackPosition p = Locate(head_);
  s.track = p.track;
  s.index = p.index;
  s.trackFrames = p.relative;
  s.absoluteFrame = disc_ ? head_ : 0;
  s.playEnd = state_ == PlayState::kStopped && !haveRange_ ? 0 : playEnd_;
  s.outputEnded = outputEnded_;
  return s;
}

}  // namespace kesp::drive
