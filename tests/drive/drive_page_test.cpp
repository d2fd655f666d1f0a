// The drive-state page against the drive itself: for a table of drive states
// every call the page answers is answered exactly as the engine answers it,
// the position while playing follows the time base, and a page whose service
// ended or died is no longer read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/engine.h"
#include "platform/wire/drive_page.h"
#include "platform/wire/wire_socket.h"
#include "tests/drive/fixture_disc.h"
#include "tests/drive/requests.h"

namespace kesp::drive {
namespace {

using testing::FixtureTrack;
using testing::Header;
using testing::IoctlRequest;

// A page and a reader of it, beside an engine that writes it.
struct PagedEngine {
  // Attaches the writer to the engine, then maps the same page for reading through a duplicate
  // descriptor, which leaves the writer's own open whatever becomes of the copy. Fatal assertions
  // cannot be used in a constructor, so a failure is only recorded and the reader stays null; a
  // test has to check the reader before using it.
  PagedEngine() {
    std::string error;
    writer = wire::DrivePageWriter::Create(error);
    if (!writer) {
      ADD_FAILURE() << error;
      return;
    }
    engine.SetPage(writer.get());
    reader = wire::DrivePageReader::Map(dup(writer->Descriptor()), error);
    if (!reader) ADD_FAILURE() << error;
  }
  // Members are destroyed in reverse order, the writer before the engine, so the engine has to let
  // go of the page first or it would keep a pointer to a dead writer.
  ~PagedEngine() { engine.SetPage(nullptr); }

  // A disc with a pregap, a data track between two audio tracks and a
  // pregap before the last, as real mixed-mode discs have.
  DriveEngine engine{testing::MakeFixture({{5, 0, true}, {3, 0, false}, {4, 150, true}})};
  std::unique_ptr<wire::DrivePageWriter> writer;
  std::unique_ptr<wire::DrivePageReader> reader;
};

// One call as the CD layer makes it.
struct Call {
  const char* name;
  uint16_t ax;
  uint16_t cx;
  std::vector<uint8_t> memory;
  std::vector<uint8_t> transfer;
  bool pageAnswers;  // false: a form the drive itself must judge
};

// The unset bytes hold 0xCC, so a byte that only one of the two sides writes shows up in the
// comparison. Block(11, 7, 2) is 11, 2 and five bytes of 0xCC.
std::vector<uint8_t> Block(uint8_t code, size_t length, uint8_t arg = 0) {
  std::vector<uint8_t> b(length, 0xCC);
  b[0] = code;
  if (length > 1) b[1] = arg;
  return b;
}

// Mixes forms the page answers with near misses that it must leave to the drive. The altered
// requests stay correct elsewhere, so that the altered part alone decides: the one with its length
// byte set to 12 still has a good transfer block.
std::vector<Call> Calls() {
  std::vector<uint8_t> shortRequest = IoctlRequest(7);
  shortRequest[0] = 12;
  std::vector<uint8_t> otherUnit = IoctlRequest(7);
  otherUnit[1] = 1;
  return {
      {"install check", 0x1500, 0, {}, {}, true},
      {"device list", 0x1501, 0, std::vector<uint8_t>(130, 0xEE), {}, true},
      {"media changed", 0x1510, 3, IoctlRequest(2), Block(9, 2), true},
      {"disc info", 0x1510, 3, IoctlRequest(7), Block(10, 7), true},
      {"track info 0", 0x1510, 3, IoctlRequest(7), Block(11, 7, 0), true},
      {"track info 1", 0x1510, 3, IoctlRequest(7), Block(11, 7, 1), true},
      {"track info 2 (data)", 0x1510, 3, IoctlRequest(7), Block(11, 7, 2), true},
      {"track info 3", 0x1510, 3, IoctlRequest(7), Block(11, 7, 3), true},
      {"track info 4 (none)", 0x1510, 3, IoctlRequest(7), Block(11, 7, 4), true},
      {"Q-channel", 0x1510, 3, IoctlRequest(11), Block(12, 11), true},
      {"audio status", 0x1510, 3, IoctlRequest(11), Block(15, 11), true},
      {"a longer transfer length", 0x1510, 3, IoctlRequest(20), Block(12, 20), true},
      {"another drive letter", 0x1510, 4, IoctlRequest(7), Block(10, 7), false},
      {"a transfer length too short", 0x1510, 3, IoctlRequest(6), Block(10, 7), false},
      {"a transfer length past the block", 0x1510, 3, IoctlRequest(9), Block(10, 7), false},
      {"an unknown control code", 0x1510, 3, IoctlRequest(7), Block(7, 7), false},
      {"a request length byte too short", 0x1510, 3, shortRequest, Block(10, 7), false},
      {"another subunit", 0x1510, 3, otherUnit, Block(10, 7), false},
      {"an unknown function", 0x1502, 0, {}, {}, false},
  };
}

struct State {
  const char* name;
  // Works on the drive as the state before left it, so the order of the table matters: pausing
  // needs the playing before it.
  std::function<void(DriveEngine&)> make;
};

TEST(DrivePage, AnswersEveryCallItTakesAsTheDriveDoesInEveryState) {
  PagedEngine p;
  ASSERT_TRUE(p.reader);
  // 150 frames before track 1, 375 of track 1, 225 of the data track and a pregap of 150 make
  // frame 900.
  constexpr uint32_t kTrack3 = 150 + 5 * 75 + 3 * 75 + 150;  // index 1 of track 3
  // The range from 800 runs 400 frames to 1200. 130 frames on, the head is at 930, inside track 3,
  // and the later 600 frames are more than the 270 left, so play ends by itself. Frame 550 lies 25
  // frames into the data track, which starts at 525.
  const State states[] = {
      {"a disc just loaded, stopped at its first track", [](DriveEngine&) {}},
      {"playing from track 3's pregap", [](DriveEngine& e) { EXPECT_EQ(e.Play(kTrack3 - 100, 400), 0); }},
      {"playing, 130 frames on", [](DriveEngine& e) { e.Advance(130 * kSamplesPerFrame + 17); }},
      {"paused in track 3", [](DriveEngine& e) { EXPECT_EQ(e.Stop(), 0); }},
      {"playing again", [](DriveEngine& e) { EXPECT_EQ(e.Resume(), 0); }},
      {"stopped by itself at the end of its range", [](DriveEngine& e) { e.Advance(600 * kSamplesPerFrame); }},
      {"fully stopped", [](DriveEngine& e) { EXPECT_EQ(e.Stop(), 0); }},
      {"the head moved into the data track, stopped", [](DriveEngine& e) { EXPECT_EQ(e.Play(150 + 400, 10, PlayState::kStopped), 0); }},
      {"paused at the start of a range", [](DriveEngine& e) { EXPECT_EQ(e.Play(150, 75, PlayState::kPaused), 0); }},
      {"the tray open", [](DriveEngine& e) { e.Eject(); }},
      {"another disc in, its change not yet reported",
       [](DriveEngine& e) { e.Load(testing::MakeFixture({{2, 0, true}, {2, 75, true}})); }},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    state.make(p.engine);
    wire::DriveState s;
    ASSERT_TRUE(p.reader->Read(s));
    // Long after the time base: the page places the head where the drive has it.
    const int64_t later = wire::MonotonicNanos() + 60'000'000'000;
    for (const Call& call : Calls()) {
      SCOPED_TRACE(call.name);
      MultiplexRegs pageRegs{call.ax, 0, call.cx, 0, false};
      std::vector<uint8_t> pageMemory = call.memory, pageTransfer = call.transfer;
      const bool answered = wire::AnswerFromState(s, later, pageRegs, pageMemory, pageTransfer);
      // The engine answers second: the media-changed query changes it.
      MultiplexRegs driveRegs{call.ax, 0, call.cx, 0, false};
      std::vector<uint8_t> driveMemory = call.memory, driveTransfer = call.transfer;
      p.engine.Interrupt2F(driveRegs, driveMemory, driveTransfer);
      // Only the media-changed query has a two-byte block. Answering it while a change is pending
      // makes the drive clear the change, which a reader of the page cannot do, so the page has to
      // decline.
      const bool unreportedChange = call.transfer.size() == 2 && s.discIn && s.mediaChanged;
      EXPECT_EQ(answered, call.pageAnswers && !unreportedChange);
      if (!answered) continue;
      EXPECT_EQ(pageRegs.ax, driveRegs.ax);
      EXPECT_EQ(pageRegs.bx, driveRegs.bx);
      EXPECT_EQ(pageRegs.cx, driveRegs.cx);
      EXPECT_EQ(pageRegs.carry, driveRegs.carry);
      EXPECT_EQ(pageMemory, driveMemory);
      EXPECT_EQ(pageTransfer, driveTransfer);
    }
    // Commands always go to the drive.
    for (std::vector<uint8_t> command : {testing::PlayRequest(FramesToMsf(150), 75), Header(13, 133),
                                         Header(13, 136)}) {
      // The function and drive number are those of the calls answered above, so it is the command
      // code in the request that makes the page decline.
      MultiplexRegs regs{0x1510, 0, 3, 0, false};
      std::vector<uint8_t> none;
      EXPECT_FALSE(wire::AnswerFromState(s, later, regs, command, none)) << "command " << int{command[2]};
    }
    if (s.mediaChanged && s.discIn) {
      // The drive has reported the change: from now on the page answers it.
      ASSERT_TRUE(p.reader->Read(s));
      EXPECT_FALSE(s.mediaChanged);
      MultiplexRegs regs{0x1510, 0, 3, 0, false};
      std::vector<uint8_t> request = IoctlRequest(2), block = Block(9, 2);
      EXPECT_TRUE(wire::AnswerFromState(s, wire::MonotonicNanos(), regs, request, block));
      // 1 says the disc has not been changed.
      EXPECT_EQ(block[1], 1);
    }
  }
}

TEST(DrivePage, ThePositionWhilePlayingFollowsTheClockWithinWhatWasPlayed) {
  PagedEngine p;
  ASSERT_TRUE(p.reader);
  constexpr uint32_t kStart = 150 + 75;
  ASSERT_EQ(p.engine.Play(kStart, 300), 0);
  // Half a second pulled: heard over the half second from now.
  p.engine.Advance(75 * kSamplesPerFrame / 2 * 1);
  wire::DriveState s;
  ASSERT_TRUE(p.reader->Read(s));
  ASSERT_EQ(s.play, wire::PagePlay::kPlaying);
  // Asks for the Q-channel and turns the absolute minute, second and frame in bytes 8 to 10 back
  // into a frame number, at 4500 frames a minute and 75 a second.
  const auto absoluteAt = [&](int64_t now) {
    MultiplexRegs regs{0x1510, 0, 3, 0, false};
    std::vector<uint8_t> request = IoctlRequest(11), block = Block(12, 11);
    EXPECT_TRUE(wire::AnswerFromState(s, now, regs, request, block));
    return block[8] * 4500u + block[9] * 75u + block[10];
  };
  // The pull is 22050 samples, 37.5 frames, and positions round down: 225 + 37 at the time base,
  // and 200 ms or 15 frames earlier 22.5, hence 225 + 22. Beyond either end the position is held
  // at the start of the range or at the head.
  const struct {
    const char* when;
    int64_t before;  // nanoseconds before the time base
    uint32_t frame;
  } cases[] = {
      {"when the pulled audio has been played", 0, kStart + 37},
      {"a fifth of a second before", 200'000'000, kStart + 37 - 15},
      {"at the moment of the pull", 500'000'000, kStart},
      {"long after: never beyond the head", -5'000'000'000, kStart + 37},
      {"long before: never before the range", 9'000'000'000, kStart},
  };
  for (const auto& c : cases) EXPECT_EQ(absoluteAt(s.headHeardAt - c.before), c.frame) << c.when;
}

// Hands `fd` over `socket` on one byte, as the service hands out its page.
bool SendDescriptor(int socket, int fd) {
  // A stream socket carries descriptors only along with data, so one byte has to go with them.
  const uint8_t byte = 'p';
  return wire::SendWithDescriptors(socket, std::span<const uint8_t>(&byte, 1), std::span<const int>(&fd, 1),
                                   std::chrono::steady_clock::now() + std::chrono::seconds(10)) == 1;
}

// The descriptor that came with the byte on `socket`, or -1.
int ReceiveDescriptor(int socket) {
  uint8_t byte;
  std::vector<int> passed;
  bool truncated = false;
  const ssize_t n = wire::ReceiveWithDescriptors(socket, std::span<uint8_t>(&byte, 1), 0, 1, passed, truncated);
  const int fd = n == 1 && !passed.empty() ? passed[0] : -1;
  // When the byte did not arrive, fd is -1 and this closes every descriptor that came; otherwise
  // it closes all but the first. The one returned is the caller's to look after.
  for (const int p : passed)
    if (p != fd) close(p);
  return fd;
}

TEST(DrivePage, APageWhoseServiceEndedOrDiedIsNotRead) {
  {
    SCOPED_TRACE("a clean end");
    PagedEngine p;
    ASSERT_TRUE(p.reader);
    EXPECT_TRUE(p.reader->Alive());
    // Taken out of p so that the reader outlives the writer, which is detached from the engine
    // before it is destroyed.
    std::unique_ptr<wire::DrivePageReader> reader = std::move(p.reader);
    p.engine.SetPage(nullptr);
    p.writer.reset();
    wire::DriveState s;
    EXPECT_FALSE(reader->Alive());
    EXPECT_FALSE(reader->Read(s));
  }
  {
    SCOPED_TRACE("killed");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pair[0]);
      std::string error;
      auto writer = wire::DrivePageWriter::Create(error);
      DriveEngine engine(testing::MakeFixture({{5, 0, true}}));
      // _exit ends the child without running the test program's cleanup or flushing its copied
      // output buffers.
      if (!writer) _exit(1);
      engine.SetPage(writer.get());
      if (!SendDescriptor(pair[1], writer->Descriptor())) _exit(1);
      for (;;) pause();
    }
    // With the parent's copy closed, a child that exits early ends the stream, and the receive
    // below comes back empty instead of waiting for ever.
    close(pair[1]);
    const int fd = ReceiveDescriptor(pair[0]);
    close(pair[0]);
    ASSERT_GE(fd, 0);
    std::string error;
    auto reader = wire::DrivePageReader::Map(fd, error);
    ASSERT_TRUE(reader) << error;
    wire::DriveState s;
    EXPECT_TRUE(reader->Alive());
    EXPECT_TRUE(reader->Read(s));
    EXPECT_EQ(s.trackCount, 1);
    kill(child, SIGKILL);
    // kill only sends the signal. Waiting makes sure that the child is gone before the page is
    // looked at, and reaps it.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(reader->Alive()) << "the kernel marks the page of a killed service";
    EXPECT_FALSE(reader->Read(s));
  }
}

TEST(DrivePage, TheClientCannotWriteThePage) {
  PagedEngine p;
  ASSERT_TRUE(p.reader);
  const int fd = p.writer->Descriptor();
  EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
  // Cutting the file short would make a reader's access to its mapping fault.
  EXPECT_NE(ftruncate(fd, 0), 0) << "the page's size is sealed";
}

}  // namespace
}  // namespace kesp::drive
