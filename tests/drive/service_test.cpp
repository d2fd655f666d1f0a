// The mscdex program end to end, each test on a socket of its own in a fresh
// temporary directory: the player's socket client, raw peers that misbehave,
// the verbs with their messages and exit codes, and the WAV output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drive/disc.h"
#include "platform/wire/socket_multiplex.h"
#include "platform/wire/wire.h"
#include "tests/drive/eventually.h"
#include "tests/drive/requests.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace kesp::drive {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using kesp::testing::CommandResult;
using kesp::testing::ReadFile;
using kesp::testing::ScratchDir;

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path();
    socket_ = dir_ + "/mscdex.sock";
    setenv("KESP_MSCDEX_SOCKET", socket_.c_str(), 1);
  }

  void TearDown() override {
    kesp::testing::KillAndReap(pid_);
    if (stdout_ >= 0) close(stdout_);
    unsetenv("KESP_MSCDEX_SOCKET");
    unsetenv("SDL_AUDIODRIVER");
  }

  // Starts `mscdex --foreground ARGS` and waits for its announcement line.
  void Start(std::vector<std::string> args) {
    if (stdout_ >= 0) close(stdout_);
    stdout_ = -1;
    std::vector<std::string> argv = {program_, "--foreground"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Its stderr stays the test's own, where its warnings are seen.
    pid_ = kesp::testing::Spawn(argv, &stdout_);
    ASSERT_GE(pid_, 0);
    const std::string line = kesp::testing::ReadLine(stdout_);
    ASSERT_NE(line.find("socket " + socket_), std::string::npos) << "announcement: " << line;
  }

  // What the started service writes on stdout after its announcement, up to
  // its end.
  std::string RestOfStdout() { return kesp::testing::ReadToEnd(stdout_); }

  // Waits for the started service to end; returns its exit code (-1 when a
  // hung run gives up).
  int WaitExit() {
    const int code = kesp::testing::WaitExit(pid_, testing::kHungRun);
    if (code >= 0) pid_ = -1;
    return code;
  }

  // True when the started service ends with exit code 0.
  bool EndsCleanly() { return WaitExit() == 0; }

  // True when nothing is bound on the service's socket any more: a new
  // service could start on it.
  bool SocketGone() const {
    struct stat st {};
    return lstat(socket_.c_str(), &st) != 0;
  }

  // Waits until the drive has played up to at least `frame` (absolute); the
  // last position read.
  static uint32_t PlayedTo(SocketMultiplex& mux, uint32_t frame) {
    uint32_t at = 0;
    testing::Eventually([&] { return (at = testing::ReadQ(mux).absolute) >= frame; });
    return at;
  }

  // Waits until the drive reports the end of its range (no longer busy).
  static bool RangeEnds(SocketMultiplex& mux) {
    return testing::Eventually([&] { return !testing::Ioctl(mux, kControlQChannel, kQChannelLength).Busy(); });
  }

  CommandResult Mscdex(const std::string& args) {
    return kesp::testing::RunCommand(std::string(KESP_MSCDEX_PATH) + " " + args, dir_, "verb");
  }

  // A raw connection for peers that do not play by the rules.
  int Connect() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return fd;
  }

  static void SendBytes(int fd, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // Reads one whole frame; the type, or nothing when the peer closed.
  static std::optional<wire::Frame> ReceiveFrame(int fd) {
    std::vector<uint8_t> buf;
    for (;;) {
      wire::Frame f;
      size_t used = 0;
      if (wire::DecodeFrame(buf, f, used) == wire::DecodeResult::kOk) return f;
      uint8_t c[512];
      const ssize_t n = recv(fd, c, sizeof(c), 0);
      if (n <= 0) return std::nullopt;
      buf.insert(buf.end(), c, c + n);
    }
  }

  static bool PeerClosed(int fd) {
    uint8_t c;
    return recv(fd, &c, 1, 0) == 0;
  }

  std::vector<uint8_t> QChannelCallFrame() {
    wire::CallMessage call;
    call.ax = kSendRequest;
    call.cx = 3;
    call.memory = testing::IoctlRequest(11);
    call.transfer.assign(11, 0);
    call.transfer[0] = 12;
    return wire::EncodeFrame(wire::FrameType::kCall, wire::EncodeCall(call));
  }

  ScratchDir scratch_{"kesp-service"};
  std::string dir_, socket_;
  pid_t pid_ = -1;
  int stdout_ = -1;  // the started service's stdout, past its announcement
  std::string program_ = KESP_MSCDEX_PATH;  // what Start runs
};

TEST_F(ServiceTest, AnswersTheCdLayerOverTheSocket) {
  Start({"--audio", "null", "--tracks", "5,5,5"});
  SocketMultiplex mux(socket_);
  MultiplexRegs regs;
  regs.ax = kGetDriveCount;
  mux.Interrupt2F(regs, {}, {});
  EXPECT_EQ(regs.bx, 1);
  EXPECT_EQ(regs.cx, 3);
  std::vector<uint8_t> list(130, 0xEE);
  regs = {};
  regs.ax = kGetDeviceList;
  regs.carry = true;
  mux.Interrupt2F(regs, list, {});
  EXPECT_FALSE(regs.carry);
  EXPECT_EQ(list[0], 0);

  EXPECT_EQ(testing::Ioctl(mux, kControlDiscInfo, kDiscInfoLength).transfer[2], 3);
  const uint32_t track2 = 150 + 375;
  ASSERT_EQ(testing::Play(mux, track2, 375).status, 0x0300);
  // The drive plays by itself, a second in and more (how close it keeps to
  // real time is the benchmark's to measure).
  PlayedTo(mux, track2 + 75);
  const testing::QChannel q = testing::ReadQ(mux);
  EXPECT_EQ(q.track, 0x02);
  EXPECT_GE(q.relative, 75u);
  EXPECT_LT(q.relative, 375u) << "still inside the range";
  EXPECT_EQ(q.absolute, track2 + q.relative);
  EXPECT_EQ(testing::Stop(mux).status, 0x0100);
  const Answer status = testing::Ioctl(mux, kControlAudioStatus, kAudioStatusLength);
  EXPECT_EQ(status.transfer[1], 1) << "paused";
}

TEST_F(ServiceTest, SurvivesPeersThatBreakTheRules) {
  Start({"--audio", "null", "--tracks", "5"});
  {
    // A call whose payload is malformed gets a protocol error; the same
    // connection is then still served.
    const int fd = Connect();
    SendBytes(fd, wire::EncodeFrame(wire::FrameType::kCall, std::vector<uint8_t>{1, 2, 3}));
    auto f = ReceiveFrame(fd);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, wire::FrameType::kProtocolError);
    SendBytes(fd, wire::EncodeFrame(wire::FrameType::kCallAnswer, std::vector<uint8_t>{}));
    f = ReceiveFrame(fd);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, wire::FrameType::kProtocolError) << "a client may not send answers";
    SendBytes(fd, QChannelCallFrame());
    f = ReceiveFrame(fd);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, wire::FrameType::kCallAnswer);
    close(fd);
  }
  // Garbage, a foreign version and an oversize frame: a protocol error, then
  // the service closes that connection.
  const std::vector<std::vector<uint8_t>> bad = {
      {'G', 'E', 'T', ' ', '/', '\n'},
      {'K', 'D', 7, 1, 0, 0, 0, 0},
      {'K', 'D', wire::kVersion, 1, 0xFF, 0xFF, 0xFF, 0x7F},
  };
  for (const auto& bytes : bad) {
    const int fd = Connect();
    SendBytes(fd, bytes);
    auto f = ReceiveFrame(fd);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, wire::FrameType::kProtocolError);
    EXPECT_TRUE(PeerClosed(fd));
    close(fd);
  }
  // A peer that dies in the middle of a frame.
  {
    const int fd = Connect();
    std::vector<uint8_t> half = QChannelCallFrame();
    half.resize(half.size() / 2);
    SendBytes(fd, half);
    close(fd);
  }
  // Many idle connections at once do not keep the others out.
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(Connect());

  SocketMultiplex mux(socket_);
  EXPECT_EQ(testing::ReadQ(mux).absolute, 150u);
  for (int fd : idle) close(fd);
}

TEST_F(ServiceTest, VerbsReportAndChangeTheDrive) {
  Start({"--audio", "null", "--tracks", "5,5"});
  CommandResult r = Mscdex("status");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "mscdex: tone test disc, 2 tracks in drive D:, tray closed, stopped, track 1 index 1 "
                   "at 00:00:00, disc 00:02:00 (MM:SS:FF, FF in frames of 1/75 s); 2 tracks, 00:10:00 long\n");

  SocketMultiplex mux(socket_);
  testing::Play(mux, 150 + 375, 100);
  r = Mscdex("status");
  EXPECT_NE(r.out.find("playing, track 2 index 1"), std::string::npos) << r.out;

  r = Mscdex("eject");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "mscdex: tray open, no disc in drive D:\n");
  EXPECT_EQ(testing::Ioctl(mux, kControlMediaChanged, kMediaChangedLength).status, 0x8102);
  EXPECT_EQ(testing::Play(mux, 150, 75).status, 0x8102);

  // A bad image: a clear message, exit 1, and the drive as it was.
  std::ofstream(dir_ + "/bad.cue") << "FILE \"missing.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  for (const std::string& arg : {dir_ + "/bad.cue", dir_ + "/nothing-here.cue"}) {
    r = Mscdex("load " + arg);
    EXPECT_EQ(r.code, 1) << arg;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("mscdex: ", 0), 0u) << r.err;
    EXPECT_EQ(Mscdex("status").out, "mscdex: no disc in drive D:, tray open\n");
  }

  r = Mscdex("load demo");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "mscdex: demo disc in drive D:\n");
  EXPECT_EQ(static_cast<int8_t>(testing::Ioctl(mux, kControlMediaChanged, kMediaChangedLength).transfer[1]), -1);
  EXPECT_EQ(static_cast<int8_t>(testing::Ioctl(mux, kControlMediaChanged, kMediaChangedLength).transfer[1]), 1);

  r = Mscdex("load --tracks 3,4,5,6");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(testing::Ioctl(mux, kControlDiscInfo, kDiscInfoLength).transfer[2], 4);

  r = Mscdex("load --tracks 7");
  EXPECT_EQ(r.out, "mscdex: tone test disc, 1 track in drive D:\n");

  // Command lines the verbs do not take: one line saying what is wrong, and
  // where to find the usage. A mistyped verb is no CUE sheet.
  const struct {
    const char* args;
    const char* problem;
  } bad[] = {
      {"status now", "unexpected argument now"},
      {"id now", "unexpected argument now"},
      {"lookup now", "lookup takes only --refresh"},
      {"title two", "title takes a track number"},
      {"title 1 2", "unexpected argument 2"},
      {"--musicbrainz-server", "--musicbrainz-server needs a URL"},
      {"--coverart-server http:", "--coverart-server: \"http:\" is not an http:// or https:// URL"},
      {"load --tracks", "--tracks needs a list of track lengths"},
      {"load --tracks 1,x", "bad track length \"x\" (seconds, e.g. 10,20,30)"},
      {"--audio nowhere", "unknown audio output nowhere"},
      {"--frobnicate", "unknown option --frobnicate"},
      {"a.cue b.cue", "only one disc can be in the drive"},
      {"frobnicate", "unknown verb frobnicate (verbs: status, id, lookup, title, volume, eject, load, unload)"},
      {"stauts", "unknown verb stauts (verbs: status, id, lookup, title, volume, eject, load, unload)"},
  };
  for (const auto& b : bad) {
    r = Mscdex(b.args);
    EXPECT_EQ(r.code, 2) << b.args;
    EXPECT_EQ(r.err, "mscdex: " + std::string(b.problem) + "\ntry 'mscdex --help'\n") << b.args;
  }
  // `load` alone closes a drive's tray; the images and discs here have none.
  r = Mscdex("load");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: no tray to close: load needs a disc (IMAGE.cue, an album folder, demo, --tracks LIST or --device)\n");
  r = Mscdex("--speed 8 --tracks 5");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "mscdex: --speed is for a CD drive (--device)\ntry 'mscdex --help'\n");
  // A word that looks like an image is taken as one.
  r = Mscdex("--foreground --audio null nothing-here.CUE");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nothing-here.CUE: cannot open the CUE sheet"), std::string::npos) << r.err;

  r = Mscdex("unload");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "mscdex: drive service ended\n");
  EXPECT_TRUE(SocketGone()) << "said to have ended while its socket was still there";
  EXPECT_TRUE(EndsCleanly());

  r = Mscdex("status");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: no drive service is running on " + socket_ + "\n");
}

// "drive service ended" is said once it has: the socket is gone and a new
// service can start. With SDL's output its audio thread takes a while to
// stop, so an answer sent before the end would come too early.
TEST_F(ServiceTest, SaysItEndedOnceItHas) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const char* how : {"unload", "SIGTERM"}) {
    Start({"--audio", "sdl", "--tracks", "30"});
    SocketMultiplex mux(socket_);
    ASSERT_EQ(testing::Play(mux, 150, 75 * 20).Error(), 0);
    PlayedTo(mux, 150 + 1);  // the audio thread streams
    if (std::string(how) == "unload") {
      const CommandResult r = Mscdex("unload");
      EXPECT_EQ(r.out, "mscdex: drive service ended\n");
      EXPECT_TRUE(SocketGone()) << "unload said it ended while its socket was still there";
    } else {
      kill(pid_, SIGTERM);
    }
    EXPECT_EQ(RestOfStdout(), "mscdex: drive service ended\n") << how;
    EXPECT_TRUE(SocketGone()) << how << ": the socket is gone by then";
    EXPECT_TRUE(EndsCleanly()) << how;
  }
}

// With SDL's output a play opens the device and moves the position, the
// range ends by itself, and a pause holds the position until the resume. (That
// the idle service sleeps with the device closed is measured by the drive
// benchmark, bench/drive.sh, in wake-ups.)
TEST_F(ServiceTest, SdlOutputPlaysPausesAndResumes) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Start({"--audio", "sdl", "--tracks", "30"});

  SocketMultiplex mux(socket_);
  ASSERT_EQ(testing::Play(mux, 150, 75).Error(), 0);
  EXPECT_GE(PlayedTo(mux, 150 + 20), 150u + 20) << "the device plays";
  EXPECT_TRUE(RangeEnds(mux)) << "the range ends by itself";
  EXPECT_EQ(testing::ReadQ(mux).absolute, 150u + 75 - 1) << "at the range's last frame";

  // Paused and resumed: the device closes and opens again.
  ASSERT_EQ(testing::Play(mux, 150 + 75, 75 * 10).Error(), 0);
  PlayedTo(mux, 150 + 75 + 10);
  ASSERT_EQ(testing::Stop(mux).Error(), 0);
  const uint32_t paused = testing::ReadQ(mux).absolute;
  EXPECT_EQ(testing::Ioctl(mux, 15, 11).transfer[1], 1) << "paused";
  EXPECT_EQ(testing::ReadQ(mux).absolute, paused) << "a paused drive holds its place";
  ASSERT_EQ(testing::Resume(mux).Error(), 0);
  EXPECT_GT(PlayedTo(mux, paused + 15), paused) << "resumed";
}

TEST_F(ServiceTest, NoServiceLooksLikeNoMscdexAndTheClientReconnects) {
  SocketMultiplex mux(socket_);
  MultiplexRegs regs;
  regs.ax = kGetDriveCount;
  mux.Interrupt2F(regs, {}, {});
  EXPECT_EQ(regs.bx, 0);
  std::vector<uint8_t> request = testing::Header(kShortRequestLength, kCommandStopAudio);
  request[3] = 0x5A;
  regs = {};
  regs.ax = kSendRequest;
  regs.cx = 3;
  mux.Interrupt2F(regs, request, {});
  EXPECT_TRUE(regs.carry);
  EXPECT_EQ(request[3], 0x5A) << "status word untouched";

  Start({"--audio", "null", "--tracks", "5"});
  regs = {};
  regs.ax = kGetDriveCount;
  mux.Interrupt2F(regs, {}, {});
  EXPECT_EQ(regs.bx, 1) << "found once it runs";

  // The service goes away mid-run: the call fails as without MSCDEX ...
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(), 0);
  regs = {};
  regs.ax = kGetDriveCount;
  mux.Interrupt2F(regs, {}, {});
  EXPECT_EQ(regs.bx, 0);
  // ... and when it comes back the next call finds it again.
  Start({"--audio", "null", "--tracks", "5"});
  regs = {};
  regs.ax = kGetDriveCount;
  mux.Interrupt2F(regs, {}, {});
  EXPECT_EQ(regs.bx, 1);
}

// The panel's client takes the drive's page and reads from it what a client
// that asks over the socket is told, in every state; while the service is
// stopped dead (SIGSTOP) its reads still come, until a command finds the
// service stuck; a service that ends takes its page with it.
TEST_F(ServiceTest, ThePanelReadsTheDrivesPageAndItsCommandsGoToTheDrive) {
  Start({"--audio", "null", "--tracks", "5,5,5"});
  // The panel's wait for an answer is long enough that only a stopped
  // service runs it out, however loaded the machine; the stopped service
  // below waits it out once.
  SocketMultiplex panel(socket_, 10s);
  SocketMultiplex asking(socket_);
  asking.LimitTotalWait(std::chrono::hours(1));  // the command line's road: no page
  const auto found = [](SocketMultiplex& mux) {
    MultiplexRegs regs;
    regs.ax = 0x1500;
    mux.Interrupt2F(regs, {}, {});
    return regs.bx == 1 && regs.cx == 3;
  };
  ASSERT_TRUE(found(panel));
  ASSERT_TRUE(found(asking));
  // The disc's arrival is reported once, to whoever asks first: over the
  // socket, even for the panel, and from then on the page says "unchanged".
  const Answer first = testing::Ioctl(panel, 9, 2);
  EXPECT_EQ(first.status, 0x0100);
  EXPECT_EQ(testing::Ioctl(asking, 9, 2).transfer[1], 1) << "the change is reported only once";
  const auto same = [&](const char* state) {
    SCOPED_TRACE(state);
    for (uint8_t code : {9, 10, 15}) {
      const size_t length = code == 9 ? 2 : code == 10 ? 7 : 11;
      const Answer a = testing::Ioctl(panel, code, length), b = testing::Ioctl(asking, code, length);
      EXPECT_EQ(a.status, b.status) << "code " << int{code};
      EXPECT_EQ(a.transfer, b.transfer) << "code " << int{code};
    }
    for (uint8_t track = 0; track <= 4; ++track) {
      const Answer a = testing::Ioctl(panel, 11, 7, track), b = testing::Ioctl(asking, 11, 7, track);
      EXPECT_EQ(a.status, b.status) << "track " << int{track};
      EXPECT_EQ(a.transfer, b.transfer) << "track " << int{track};
    }
    // The page places a playing head by the clock within the audio the drive
    // has taken; the socket says where the drive has taken it to. The two
    // reads lie a little apart, more on a loaded machine: a playing head may
    // move on by the frames of that time besides the audio taken ahead.
    const auto before = std::chrono::steady_clock::now();
    const testing::QChannel a = testing::ReadQ(panel), b = testing::ReadQ(asking);
    const auto between = std::chrono::steady_clock::now() - before;
    const auto movedOn = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(between).count() * 75 / 1000 + 1);
    EXPECT_EQ(a.track, b.track);
    EXPECT_LE(a.absolute, b.absolute);
    EXPECT_LE(b.absolute - a.absolute, 8u + movedOn);
  };
  same("stopped");
  const uint32_t track2 = 150 + 375;
  ASSERT_EQ(testing::Play(panel, track2, 375).status, 0x0300);
  same("playing");
  std::this_thread::sleep_for(400ms);
  same("playing on");
  ASSERT_EQ(testing::Stop(panel).status, 0x0100);
  same("paused");
  EXPECT_EQ(testing::Ioctl(asking, 15, 11).transfer[1], 1) << "the command reached the drive";
  ASSERT_EQ(testing::Stop(panel).status, 0x0100);
  same("stopped again");

  // Stopped dead, the service answers nothing on its socket; the page still
  // tells the drive's state.
  ASSERT_EQ(kill(pid_, SIGSTOP), 0);
  EXPECT_EQ(testing::Ioctl(panel, 10, 7).transfer[2], 3);
  EXPECT_TRUE(found(panel));
  // A command cannot reach it: from then on nothing answers, until it does.
  EXPECT_TRUE(testing::Stop(panel).carry);
  EXPECT_FALSE(found(panel));
  ASSERT_EQ(kill(pid_, SIGCONT), 0);
  // The client tries the service again a while after it found it stuck;
  // only a hung run waits out the deadline.
  EXPECT_TRUE(testing::Eventually([&] { return found(panel); }));

  // A service that ends gives its page up with it.
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_FALSE(found(panel));
}

TEST_F(ServiceTest, AStuckServiceDoesNotHangTheClient) {
  // Something listens but never answers.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  // A client that hung would never come back from the call (the run's own
  // deadline ends it); one that gives up says there is no drive.
  SocketMultiplex mux(socket_, 300ms);
  MultiplexRegs regs;
  regs.ax = kGetDriveCount;
  mux.Interrupt2F(regs, {}, {});
  EXPECT_EQ(regs.bx, 0);
  close(fd);
}

TEST_F(ServiceTest, OneServicePerSocketAndStaleSocketsAreReplaced) {
  Start({"--audio", "null", "--tracks", "5"});
  CommandResult r = Mscdex("--foreground --audio null");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: a drive service is already running on " + socket_ +
                       "; to change its disc: mscdex load IMAGE.cue|demo\n");
  EXPECT_EQ(Mscdex("status").code, 0) << "the first service is untouched";

  // A service killed outright leaves its socket file behind.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  struct stat st {};
  ASSERT_EQ(lstat(socket_.c_str(), &st), 0);
  Start({"--audio", "null", "--tracks", "5"});
  EXPECT_EQ(Mscdex("status").code, 0);

  // Not a socket: left alone.
  kill(pid_, SIGINT);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_NE(lstat(socket_.c_str(), &st), 0) << "SIGINT removes the socket";
  std::ofstream(socket_) << "precious";
  r = Mscdex("--foreground --audio null");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is not a socket"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(socket_), "precious");
}

TEST_F(ServiceTest, RefusesADirectoryOthersCanWrite) {
  const std::string open = dir_ + "/open";
  mkdir(open.c_str(), 0700);
  chmod(open.c_str(), 0777);
  setenv("KESP_MSCDEX_SOCKET", (open + "/mscdex.sock").c_str(), 1);
  CommandResult r = Mscdex("--foreground --audio null");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: cannot use " + open + "/mscdex.sock: " + open +
                       " is writable by other users; set KESP_MSCDEX_SOCKET to another socket path\n");
}

// The real-drive source played by the service: a BIN/CUE image opened
// through libcdio's image driver, as a drive is, by the test build of mscdex
// (mscdex-image-drive). The WAV output holds the image's own samples, after
// the silence the drive played while it read its first frames.
TEST_F(ServiceTest, TheRealDriveSourcePlaysTheImagesSamples) {
  const uint32_t frames = 10 * 75;
  std::vector<int16_t> pcm(size_t{frames} * kSamplesPerFrame * 2);
  uint32_t x = 2024;
  for (int16_t& v : pcm) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<int16_t>(x >> 16);
  }
  {
    std::ofstream bin(dir_ + "/disc.bin", std::ios::binary);
    for (int16_t v : pcm) bin.put(static_cast<char>(v & 0xFF)).put(static_cast<char>((v >> 8) & 0xFF));
    std::ofstream(dir_ + "/disc.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                         "  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n";
  }
  program_ = KESP_MSCDEX_IMAGE_DRIVE_PATH;
  const std::string wav = dir_ + "/out.wav";
  Start({"--audio", "wav:" + wav, "--device", dir_ + "/disc.cue"});
  EXPECT_NE(Mscdex("status").out.find("drive " + dir_ + "/disc.cue in drive D:"), std::string::npos);
  SocketMultiplex mux(socket_);
  EXPECT_EQ(testing::Ioctl(mux, kControlDiscInfo, kDiscInfoLength).transfer[2], 2) << "two tracks";
  const uint32_t start = 150 + 5 * 75 - 40, count = 80;  // across the start of track 2
  ASSERT_EQ(testing::Play(mux, start, count).Error(), 0);
  EXPECT_TRUE(RangeEnds(mux));
  EXPECT_EQ(Mscdex("unload").code, 0);
  EXPECT_EQ(WaitExit(), 0);

  const std::string file = ReadFile(wav);
  ASSERT_GE(file.size(), 44 + size_t{count} * kBytesPerFrame);
  const size_t spinUp = file.size() - 44 - size_t{count} * kBytesPerFrame;
  EXPECT_EQ(file.find_first_not_of('\0', 44), 44 + spinUp) << "silence, then the first sample";
  size_t differ = 0;
  const size_t first = size_t{start - 150} * kSamplesPerFrame * 2;
  for (size_t i = 0; i < size_t{count} * kSamplesPerFrame * 2; ++i) {
    const size_t at = 44 + spinUp + 2 * i;
    const auto got = static_cast<int16_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
    differ += got != pcm[first + i];
  }
  EXPECT_EQ(differ, 0u);
}

// A drive that is not there: the service waits for it, answers meanwhile
// and ends only when told, so a user unit never restarts it in a loop.
TEST_F(ServiceTest, ADeviceNotPluggedInIsWaitedFor) {
  const std::string device = dir_ + "/sr9";
  Start({"--audio", "null", "--device", device, "--speed", "max"});
  CommandResult r = Mscdex("status");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "mscdex: no disc in drive D:; drive " + device + " at max, waiting for a CD drive\n");
  SocketMultiplex mux(socket_);
  EXPECT_EQ(testing::Ioctl(mux, kControlDiscInfo, kDiscInfoLength).Error(), kDriveNotReady);
  r = Mscdex("eject");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: no CD drive to open\n");
  r = Mscdex("load --device " + device);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: drive " + device + ": waiting for a CD drive; its next disc goes in by itself\n");
  EXPECT_EQ(Mscdex("status").out,
            "mscdex: no disc in drive D:; drive " + device + " at max, waiting for a CD drive\n")
      << "a load keeps the service's speed";
  r = Mscdex("unload");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(WaitExit(), 0);
}

// The real-drive code on an image that is not there at the start: the
// service waits, and takes the disc by itself once it appears, and follows
// it as it is taken away and another comes. An image has no tray, which the
// verbs say without changing anything.
TEST_F(ServiceTest, ADriveIsWaitedForItsDiscsFollowedAndItsTrayRefusalIsClear) {
  program_ = KESP_MSCDEX_IMAGE_DRIVE_PATH;
  const std::string cue = dir_ + "/disc.cue";
  Start({"--audio", "null", "--device", cue});
  EXPECT_EQ(Mscdex("status").out, "mscdex: no disc in drive D:; drive " + cue + " at 4×, no disc\n");
  {
    std::ofstream bin(dir_ + "/disc.bin", std::ios::binary);
    bin << std::string(size_t{600} * kBytesPerFrame, '\x11');
    // Renamed into place whole, as a device node appears.
    std::ofstream(cue + ".new") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n";
  }
  ASSERT_EQ(rename((cue + ".new").c_str(), cue.c_str()), 0);
  std::string status;
  for (int i = 0; i < 6000 && status.find("tray closed") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    status = Mscdex("status").out;
  }
  EXPECT_EQ(status.rfind("mscdex: drive " + cue + " in drive D:, tray closed, stopped", 0), 0u) << status;
  EXPECT_NE(status.find("; 2 tracks, "), std::string::npos) << status;
  EXPECT_NE(status.find("; drive " + cue + " at 4×"), std::string::npos) << status;
  SocketMultiplex mux(socket_);
  EXPECT_EQ(testing::Ioctl(mux, 10, 7).transfer[2], 2);
  testing::Ioctl(mux, 9, 2);  // the player has seen this disc

  CommandResult r = Mscdex("eject");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: an image has no tray to open\n");
  EXPECT_EQ(Mscdex("status").out, status);
  r = Mscdex("load");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: the tray is closed and its disc in the drive\n");
  EXPECT_EQ(Mscdex("status").out, status) << "the disc was not read again";

  // The disc taken away and another put in its place, as a person swaps a
  // disc: the drive is not ready meanwhile, then answers with the new one.
  EXPECT_EQ(testing::Play(mux, 150, 100).Error(), 0);
  ASSERT_EQ(rename(cue.c_str(), (dir_ + "/away.cue").c_str()), 0);
  for (int i = 0; i < 6000 && testing::Ioctl(mux, 10, 7).Error() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testing::Ioctl(mux, kControlDiscInfo, kDiscInfoLength).Error(), kDriveNotReady);
  EXPECT_EQ(Mscdex("status").out, "mscdex: no disc in drive D:; drive " + cue + " at 4×, no disc\n");
  std::ofstream(dir_ + "/other.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n  TRACK 03 AUDIO\n"
                                        "    INDEX 01 00:05:00\n";
  ASSERT_EQ(rename((dir_ + "/other.cue").c_str(), cue.c_str()), 0);
  for (int i = 0; i < 6000 && testing::Ioctl(mux, 10, 7).Error() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(static_cast<int8_t>(testing::Ioctl(mux, 9, 2).transfer[1]), -1) << "media changed";
  EXPECT_EQ(testing::Ioctl(mux, 10, 7).transfer[2], 3);
  status = Mscdex("status").out;
  EXPECT_EQ(status.rfind("mscdex: drive " + cue + " in drive D:, tray closed, stopped", 0), 0u) << status;

  // Another disc takes the drive's place; the drive is no longer watched.
  EXPECT_EQ(Mscdex("load --tracks 3").code, 0);
  EXPECT_EQ(Mscdex("status").out.find("at 4×"), std::string::npos);
  EXPECT_EQ(Mscdex("unload").code, 0);
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ServiceTest, WavOutputHoldsExactlyThePlayedFrames) {
  const std::string wav = dir_ + "/out.wav";
  Start({"--audio", "wav:" + wav, "--tracks", "2,2"});
  SocketMultiplex mux(socket_);
  const uint32_t start = 150 + 120, count = 60;  // across the start of track 2
  ASSERT_EQ(testing::Play(mux, start, count).Error(), 0);
  EXPECT_TRUE(RangeEnds(mux)) << "the range ends by itself";
  // Idle time is not written: a status request in between is served by the
  // same loop that would write it.
  EXPECT_EQ(Mscdex("status").code, 0);
  EXPECT_EQ(Mscdex("unload").code, 0);
  EXPECT_EQ(WaitExit(), 0);

  const std::string file = ReadFile(wav);
  ASSERT_GE(file.size(), 44u);
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  const uint32_t dataSize = LoadLe32(std::span<const uint8_t>(bytes), 40);
  EXPECT_EQ(LoadLe32(std::span<const uint8_t>(bytes), 4), 36 + dataSize);
  EXPECT_EQ(LoadLe32(std::span<const uint8_t>(bytes), 24), 44100u);
  ASSERT_EQ(dataSize, count * kBytesPerFrame);
  ASSERT_EQ(file.size(), 44 + dataSize);

  std::unique_ptr<DiscSource> disc = MakeToneDisc({2, 2}).value();
  std::vector<int16_t> expected(count * kSamplesPerFrame * 2);
  ASSERT_TRUE(disc->ReadAudio(start, count, expected.data()));
  size_t differ = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const int16_t got = static_cast<int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8));
    differ += got != expected[i];
  }
  EXPECT_EQ(differ, 0u);
  bool silent = true;
  for (int16_t v : expected) silent = silent && v == 0;
  EXPECT_FALSE(silent) << "the comparison must see real audio";
}

}  // namespace
}  // namespace kesp::drive
