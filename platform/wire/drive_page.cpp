#include "platform/wire/drive_page.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/device_request.h"
#include "platform/little_endian.h"
#include "platform/red_book.h"

namespace kesp::wire {

namespace {

constexpr char kPageMagic[8] = {'K', 'E', 'S', 'P', 'D', 'R', 'V', 'P'};
constexpr uint32_t kPageVersion = 1;

// The page as it lies in memory. Both sides are this same build of this
// same layout (the version says so); the service and its clients are one
// user's programs on one machine.
struct PageLayout {
  char magic[8];
  uint32_t version;
  uint32_t size;  // sizeof(PageLayout)
  // The owner word of a robust futex: the keeper thread's id while the page
  // is served, FUTEX_OWNER_DIED once that thread died, 0 after a clean end.
  std::atomic<uint32_t> owner;
  uint32_t reserved;
  std::atomic<uint64_t> sequence;  // odd while a rewrite is in progress
  DriveState state;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

constexpr size_t kPageBytes = (sizeof(PageLayout) + 4095) / 4096 * 4096;

// The robust list of the kernel's futex interface (linux/futex.h): the list
// the kernel walks when a thread exits, marking every futex word on it that
// still holds the thread's id.
struct RobustEntry {
  RobustEntry* next;
};
struct RobustHead {
  RobustEntry list;
  long futexOffset;
  RobustEntry* pending;
};

constexpr uint32_t kPairsPerFrame = 588;  // 44100 Hz / 75
constexpr int64_t kPairsPerSecond = kPairsPerFrame * kFramesPerSecond;

// The control blocks the page answers, and their lengths.
size_t PageBlockLength(uint8_t code) {
  switch (code) {
    case kControlMediaChanged:
    case kControlDiscInfo:
    case kControlTrackInfo:
    case kControlQChannel:
    case kControlAudioStatus: return ControlBlockLength(code);
    default: return 0;
  }
}

// The frame under the head at `now`: while playing, behind the head by the
// audio not yet played at that moment, never before the range's start.
uint32_t HeadAt(const DriveState& s, int64_t now) {
  if (s.play != PagePlay::kPlaying || now >= s.headHeardAt) return s.head;
  const int64_t behind = (s.headHeardAt - now) * kPairsPerSecond / 1'000'000'000;
  const int64_t pairs = int64_t{s.head} * kPairsPerFrame + s.headPair - behind;
  const int64_t floor = int64_t{s.playStart} * kPairsPerFrame;
  return static_cast<uint32_t>(std::max(pairs, floor) / kPairsPerFrame);
}

}  // namespace

int64_t MonotonicNanos() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The thread whose life the owner word stands for. It registers a robust
// list holding just the page's owner word and then sleeps until the writer
// ends; it takes no lock of its own that a robust list would have to cover.
struct DrivePageWriter::Keeper {
  RobustHead head{};
  RobustEntry entry{};
  std::mutex mutex;
  std::condition_variable end;
  bool ending = false;
  std::thread thread;
};

std::unique_ptr<DrivePageWriter> DrivePageWriter::Create(std::string& error) {
  std::unique_ptr<DrivePageWriter> w(new DrivePageWriter);
  w->fd_ = memfd_create("kesp-drive-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (w->fd_ < 0 || ftruncate(w->fd_, static_cast<off_t>(kPageBytes)) != 0) {
    error = std::string("no shared page: ") + std::strerror(errno);
    return nullptr;
  }
  void* map = mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, w->fd_, 0);
  if (map == MAP_FAILED) {
    error = std::string("no shared page: ") + std::strerror(errno);
    return nullptr;
  }
  w->map_ = map;
  w->size_ = kPageBytes;
  // Its size is fixed, so that no mapping of it can ever fault; and from now
  // on it can be mapped for reading only: a client cannot write the drive's
  // state, whatever it does with its descriptor.
  fcntl(w->fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
#ifdef F_SEAL_FUTURE_WRITE
  fcntl(w->fd_, F_ADD_SEALS, F_SEAL_FUTURE_WRITE);
#endif
  fcntl(w->fd_, F_ADD_SEALS, F_SEAL_SEAL);
  auto* page = new (map) PageLayout{};
  std::memcpy(page->magic, kPageMagic, sizeof kPageMagic);
  page->version = kPageVersion;
  page->size = sizeof(PageLayout);

  w->keeper_ = std::make_unique<Keeper>();
  Keeper& k = *w->keeper_;
  std::mutex started;
  std::condition_variable ready;
  bool done = false;
  k.thread = std::thread([&k, page, &started, &ready, &done] {
    k.entry.next = &k.head.list;
    k.head.list.next = &k.entry;
    k.head.futexOffset =
        reinterpret_cast<char*>(&page->owner) - reinterpret_cast<char*>(&k.entry);
    k.head.pending = nullptr;
    page->owner.store(static_cast<uint32_t>(gettid()) & FUTEX_TID_MASK, std::memory_order_release);
    // Without the robust list (a kernel without it) the page still works;
    // only a service that dies without its clean end goes unnoticed until
    // the next command fails on the socket.
    syscall(SYS_set_robust_list, &k.head, sizeof k.head);
    {
      std::lock_guard lock(started);
      done = true;
    }
    ready.notify_all();
    std::unique_lock lock(k.mutex);
    k.end.wait(lock, [&k] { return k.ending; });
    // A clean end: readers see the page given up, and the kernel finds a
    // word that is not this thread's when the thread exits.
    page->owner.store(0, std::memory_order_release);
  });
  {
    std::unique_lock lock(started);
    ready.wait(lock, [&] { return done; });
  }
  return w;
}

DrivePageWriter::~DrivePageWriter() {
  if (keeper_ && keeper_->thread.joinable()) {
    {
      std::lock_guard lock(keeper_->mutex);
      keeper_->ending = true;
    }
    keeper_->end.notify_all();
    keeper_->thread.join();
  }
  if (map_) munmap(map_, size_);
  if (fd_ >= 0) close(fd_);
}

void DrivePageWriter::Publish(const DriveState& state) {
  auto* page = static_cast<PageLayout*>(map_);
  const uint64_t s = page->sequence.load(std::memory_order_relaxed);
  page->sequence.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(&page->state, &state, sizeof state);
  page->sequence.store(s + 2, std::memory_order_release);
}

std::unique_ptr<DrivePageReader> DrivePageReader::Map(int fd, std::string& error) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(PageLayout))) {
    close(fd);
    error = "the drive page is too small";
    return nullptr;
  }
  // A page whose size could still change could fault under the reader.
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) {
    close(fd);
    error = "the drive page is not sealed";
    return nullptr;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) {
    error = std::string("the drive page does not map: ") + std::strerror(errno);
    return nullptr;
  }
  const auto* page = static_cast<const PageLayout*>(map);
  if (std::memcmp(page->magic, kPageMagic, sizeof kPageMagic) != 0 || page->version != kPageVersion ||
      page->size != sizeof(PageLayout)) {
    munmap(map, size);
    error = "the drive page is of another version";
    return nullptr;
  }
  std::unique_ptr<DrivePageReader> r(new DrivePageReader);
  r->map_ = map;
  r->size_ = size;
  return r;
}

DrivePageReader::~DrivePageReader() {
  if (map_) munmap(const_cast<void*>(map_), size_);
}

bool DrivePageReader::Alive() const {
  const uint32_t owner = static_cast<const PageLayout*>(map_)->owner.load(std::memory_order_acquire);
  return (owner & FUTEX_TID_MASK) != 0 && (owner & FUTEX_OWNER_DIED) == 0;
}

bool DrivePageReader::Read(DriveState& out) const {
  const auto* page = static_cast<const PageLayout*>(map_);
  // A rewrite takes a microsecond; a few thousand tries outlast any that is
  // merely preempted, and a writer stopped for good is not waited for.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (!Alive()) return false;
    const uint64_t before = page->sequence.load(std::memory_order_acquire);
    if (before & 1) continue;
    std::memcpy(&out, &page->state, sizeof out);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (page->sequence.load(std::memory_order_relaxed) == before) return before != 0;
  }
  return false;
}

void StoreBlockState(const ControlBlockState& b, DriveState& s) {
  s.discIn = b.discIn;
  s.play = b.play;
  s.haveRange = b.haveRange;
  s.mediaChanged = b.mediaChanged;
  s.first = b.first;
  s.last = b.last;
  s.leadOut = b.leadOut;
  s.head = b.head;
  s.playStart = b.playStart;
  s.playEnd = b.playEnd;
  s.trackCount = static_cast<uint8_t>(std::min(b.tracks.size(), kPageTracks));
  std::copy_n(b.tracks.begin(), s.trackCount, s.tracks);
}

ControlBlockState BlockStateOf(const DriveState& s, uint32_t head) {
  ControlBlockState b;
  b.discIn = s.discIn != 0;
  b.play = s.play;
  b.haveRange = s.haveRange != 0;
  b.mediaChanged = s.mediaChanged != 0;
  b.first = s.first;
  b.last = s.last;
  b.leadOut = s.leadOut;
  b.head = head;
  b.playStart = s.playStart;
  b.playEnd = s.playEnd;
  b.tracks = std::span<const PageTrack>(s.tracks, std::min<size_t>(s.trackCount, kPageTracks));
  return b;
}

bool AnswerFromState(const DriveState& s, int64_t now, MultiplexRegs& regs, std::span<uint8_t> memory,
                     std::span<uint8_t> transfer) {
  // Only a well-formed IOCTL INPUT request for this drive, with a control
  // block of a code the page knows and a transfer length that fits it: any
  // other call, and every refusal but "not ready" and "no such track", the
  // drive itself answers.
  if (regs.ax == kGetDriveCount) {
    // One CD-ROM drive letter, and which one.
    regs.bx = 1;
    regs.cx = s.driveLetter;
    return true;
  }
  if (regs.ax == kGetDeviceList) {
    if (memory.size() < 5) return false;
    memory[0] = 0;
    StoreLe16(memory, 1, s.deviceHeaderOffset);
    StoreLe16(memory, 3, s.deviceHeaderSegment);
    regs.carry = false;
    return true;
  }
  if (regs.ax != kSendRequest || regs.cx != s.driveLetter || memory.size() < kIoctlInputRequestLength) return false;
  const size_t length = memory[0];
  if (length < kIoctlInputRequestLength || length > memory.size() || memory[1] != 0 || memory[kAtCommand] != kCommandIoctlInput) return false;
  if (transfer.empty()) return false;
  const uint8_t code = transfer[0];
  const size_t need = PageBlockLength(code);
  if (need == 0) return false;
  const size_t transferLength = LoadLe16(memory, kAtTransferLength);
  if (transferLength < need || transferLength > transfer.size()) return false;

  if (code == kControlMediaChanged && s.discIn && s.mediaChanged) return false;
  uint16_t status = FillControlBlock(BlockStateOf(s, HeadAt(s, now)), transfer);
  status |= kStatusDone;
  if (s.play == PagePlay::kPlaying) status |= kStatusBusy;
  regs.carry = false;
  StoreLe16(memory, kAtStatus, status);
  return true;
}

}  // namespace kesp::wire
