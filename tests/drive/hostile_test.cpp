// The drive service and the player's socket client against peers that try to
// freeze them or lock others out: reconnect storms, idle and half-sent
// connections, two services racing for one socket, answers longer than a
// frame, floods of libcue chatter, a service too slow to wait for, and a
// socket directory that belongs to someone else. Each attack in miniature.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/wire/socket_multiplex.h"
#include "platform/wire/wire.h"
#include "platform/wire/wire_socket.h"
#include "tests/drive/eventually.h"
#include "tests/drive/requests.h"
#include "tests/drive/storm.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace kesp::drive {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kesp::testing::ReadFile;
using kesp::testing::ScratchDir;
using kesp::testing::Storm;
using testing::Eventually;
using testing::kHungRun;

sockaddr_un Address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  return addr;
}

using Outcome = kesp::testing::CommandResult;

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path();
    socket_ = dir_ + "/mscdex.sock";
    setenv("KESP_MSCDEX_SOCKET", socket_.c_str(), 1);
  }

  void TearDown() override {
    for (pid_t pid : pids_) kesp::testing::KillAndReap(pid);
    unsetenv("KESP_MSCDEX_SOCKET");
  }

  // Starts `mscdex --foreground --audio null ARGS` with its stderr in
  // `errFile`; returns its pid, its stdout being read from `*out`.
  // With `openLimit`, the service may open no more descriptors than that.
  pid_t Spawn(const std::vector<std::string>& args, int* out, const std::string& errFile, rlim_t openLimit = 0) {
    std::vector<std::string> argv = {KESP_MSCDEX_PATH, "--foreground", "--audio", "null"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = kesp::testing::Spawn(argv, out, errFile.c_str(), openLimit);
    if (pid > 0) pids_.push_back(pid);
    return pid;
  }

  // Reads a line from `fd` ("" when none comes before a hung run gives up).
  static std::string ReadLine(int fd) { return kesp::testing::ReadLine(fd, kHungRun); }

  // Starts the service and waits until it serves.
  pid_t Start(const std::vector<std::string>& args = {"--tracks", "5,5"}, rlim_t openLimit = 0) {
    int out = -1;
    const pid_t pid = Spawn(args, &out, dir_ + "/service.err", openLimit);
    const std::string line = ReadLine(out);
    close(out);
    EXPECT_NE(line.find("socket " + socket_), std::string::npos) << "announcement: " << line;
    return pid;
  }

  // The exit code of `pid`, or -1 when a hung run gives up on it.
  int WaitExit(pid_t pid) {
    const int code = kesp::testing::WaitExit(pid, kHungRun);
    if (code >= 0) std::erase(pids_, pid);
    return code;
  }

  Outcome Mscdex(const std::string& args, const std::string& tag = "verb") {
    return kesp::testing::RunCommand(std::string(KESP_MSCDEX_PATH) + " " + args, dir_, tag);
  }

  // A blocking connection with a receive timeout of `wait`.
  int Connect(std::chrono::milliseconds wait = kHungRun) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = Address(socket_);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    timeval tv{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return fd;
  }

  static std::vector<uint8_t> QChannelFrame() { return Storm::QChannelFrame(); }

  // Sends a Q-channel request and reads its whole answer; false when the
  // service closed the connection or gave no answer, with what happened in
  // `why` when it is given.
  static bool Poll(int fd, std::string* why = nullptr) {
    const auto fail = [&](std::string what) {
      if (why) *why = std::move(what);
      return false;
    };
    const std::vector<uint8_t> frame = QChannelFrame();
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
      return fail(std::string("send: ") + std::strerror(errno));
    std::vector<uint8_t> buf;
    for (;;) {
      wire::Frame f;
      size_t used = 0;
      if (wire::DecodeFrame(buf, f, used) == wire::DecodeResult::kOk) {
        if (f.type == wire::FrameType::kCallAnswer) return true;
        return fail("an answer of type " + std::to_string(static_cast<int>(f.type)));
      }
      uint8_t c[512];
      const ssize_t n = recv(fd, c, sizeof(c), 0);
      if (n == 0) return fail("closed by the service after " + std::to_string(buf.size()) + " bytes");
      if (n < 0) return fail(std::string("recv: ") + std::strerror(errno));
      buf.insert(buf.end(), c, c + n);
    }
  }

  // True when the service closes `fd` within its receive timeout.
  static bool ClosedByService(int fd) {
    uint8_t c[64];
    for (;;) {
      const ssize_t n = recv(fd, c, sizeof(c), 0);
      if (n == 0) return true;
      if (n < 0) return false;
    }
  }

  std::string dir_, socket_;
  ScratchDir scratch_{"kesp-hostile"};
  std::vector<pid_t> pids_;
};


TEST_F(HostileTest, AReconnectStormDoesNotStarveTheServiceOrItsStopSignal) {
  const pid_t pid = Start();
  {
    Storm storm(socket_, 4, 75);  // 300 clients
    ASSERT_TRUE(Eventually([&] { return storm.Connects() > 64; })) << "the storm must fill the table";
    // A verb that connects while the storm turns the table over may lose its
    // place before its frame is there (on a busy machine the gap between its
    // connect and its send is long): tried again, it gets through. A service
    // starved by the storm would answer none of the tries.
    for (int i = 0; i < 5; ++i) {
      Outcome r;
      EXPECT_TRUE(Eventually([&] { return (r = Mscdex("status")).code == 0; })) << r.err;
      EXPECT_EQ(r.out.rfind("mscdex: tone test disc", 0), 0u) << r.out << r.err;
    }
    // The player's client gets its answers too, the same way.
    SocketMultiplex mux(socket_);
    EXPECT_TRUE(Eventually([&] { return testing::ReadQ(mux).absolute == 150u; }));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid), 0) << "SIGTERM ends the service while the storm goes on";
  }
}

// Storms of peers that all count as active: a thousand that connect, call
// and reconnect at once, beside 64 open panels polling; and the same in a
// table of 64 (a service that may open few descriptors), where newcomers
// take the places of the oldest connections. Every verb, every call of the
// player's client and the command line get through.
TEST_F(HostileTest, StormsOfActiveClientsTurnNobodyAway) {
  const struct {
    const char* name;
    rlim_t openLimit;  // 0: as the test runs
    int threads, each;
  } cases[] = {{"a full-sized table", 0, 8, 125}, {"a table of 64", 96, 4, 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = Start({"--tracks", "5,5"}, c.openLimit);
    {
      Storm callers(socket_, c.threads, c.each, Storm::Kind::kCalling);
      Storm panels(socket_, 4, 16, Storm::Kind::kPolling);
      // The storm is on once the service has answered a few thousand calls.
      ASSERT_TRUE(Eventually([&] { return callers.Answers() >= 3000; })) << "the storm never got going";
      // As in the reconnect storm, a verb whose connect and send a loaded
      // machine holds apart may lose its place before its frame is there
      // (the table of 64 turns over fast); tried again it gets through, and
      // a service the storm starves answers none of the tries.
      for (int i = 0; i < 20; ++i) {
        Outcome r;
        ASSERT_TRUE(Eventually([&] { return (r = Mscdex("status")).code == 0; })) << "status " << i << ": " << r.err;
        EXPECT_EQ(r.out.rfind("mscdex: tone test disc", 0), 0u) << r.out;
      }
      // The player's client the same way for its first call; once it has
      // spoken, the connection is an active one and every call gets through.
      SocketMultiplex mux(socket_);
      ASSERT_TRUE(Eventually([&] { return testing::ReadQ(mux).absolute == 150u; }));
      for (int i = 0; i < 20; ++i) ASSERT_EQ(testing::ReadQ(mux).absolute, 150u) << "call " << i;
      const std::string out = dir_ + "/kesp.out";
      const int status =
          std::system(("KESP_MSCDEX_SOCKET=" + socket_ + " " + KESP_PROGRAM_PATH + " 2 >" + out + " 2>&1").c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_NE(ReadFile(out).find("Now playing NO."), std::string::npos) << ReadFile(out);
      EXPECT_GT(panels.Answers(), 0);
    }
    EXPECT_EQ(Mscdex("unload").code, 0);
    EXPECT_EQ(WaitExit(pid), 0);
  }
}

TEST_F(HostileTest, IdleAndHalfSentConnectionsCannotLockOthersOut) {
  Start();
  // Half a frame is closed after its deadline, not kept for ever.
  std::vector<uint8_t> part = QChannelFrame();
  part.resize(part.size() / 2);
  {
    // The receive timeout only ends a hung run: the service's own deadline
    // is what closes it (how soon is the storm benchmark's to measure).
    const int alone = Connect(kHungRun);
    ASSERT_EQ(send(alone, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    EXPECT_TRUE(ClosedByService(alone));
    close(alone);
  }

  // A polling client, as the panel is, from before the flood to after it. It
  // speaks before every burst of newcomers, as the panel does many times a
  // second, so that it has always spoken just now when they come.
  const int panel = Connect(kHungRun);
  ASSERT_TRUE(Poll(panel));
  std::string why;
  const auto panelPolls = [&](const std::string& when) {
    EXPECT_TRUE(Poll(panel, &why)) << "a client that polls is never evicted, " << when << ": " << why;
  };

  // A full table of connections that say nothing, and some with half a frame.
  std::vector<int> idle, half;
  for (int burst = 0; burst < 8; ++burst) {
    panelPolls("in the idle flood");
    for (int i = 0; i < 10; ++i) idle.push_back(Connect(kHungRun));
  }
  for (int i = 0; i < 10; ++i) {
    panelPolls("among the half-sent frames");
    half.push_back(Connect(kHungRun));
    EXPECT_EQ(send(half.back(), part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
  }

  // Newcomers take the place of the idle ones, again and again.
  for (int round = 0; round < 3; ++round) {
    panelPolls("before round " + std::to_string(round));
    SocketMultiplex mux(socket_, kHungRun);
    MultiplexRegs regs;
    regs.ax = kGetDriveCount;
    mux.Interrupt2F(regs, {}, {});
    EXPECT_EQ(regs.bx, 1) << "round " << round;
    panelPolls("in round " + std::to_string(round));
    EXPECT_EQ(Mscdex("status").code, 0) << "round " << round;
    for (int burst = 0; burst < 4; ++burst) {
      panelPolls("in round " + std::to_string(round));
      for (int i = 0; i < 10; ++i) idle.push_back(Connect(kHungRun));
    }
  }

  for (int fd : half) EXPECT_TRUE(ClosedByService(fd));
  panelPolls("after the flood");
  for (int fd : idle) close(fd);
  for (int fd : half) close(fd);
  close(panel);
}

// A frame may bring two descriptors (a sheet and its folder): one with more
// is refused, its descriptors closed, and the service serves on.
TEST_F(HostileTest, AFrameWithTooManyDescriptorsIsRefused) {
  Start();
  for (const size_t count : {size_t{3}, size_t{6}}) {
    SCOPED_TRACE(std::to_string(count) + " descriptors");
    std::vector<int> nulls;
    for (size_t i = 0; i < count; ++i) nulls.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int fd = Connect(kHungRun);
    const std::vector<uint8_t> frame = QChannelFrame();
    const ssize_t sent = wire::SendWithDescriptors(fd, frame, nulls, Clock::now() + kHungRun);
    for (int n : nulls) close(n);
    ASSERT_GT(sent, 0);
    ASSERT_TRUE(wire::WriteAll(fd, std::span<const uint8_t>(frame).subspan(static_cast<size_t>(sent)),
                               Clock::now() + kHungRun));
    wire::Frame answer;
    std::string error;
    ASSERT_TRUE(wire::ReadFrame(fd, answer, Clock::now() + kHungRun, error)) << error;
    EXPECT_EQ(answer.type, wire::FrameType::kProtocolError);
    EXPECT_EQ(std::string(answer.payload.begin(), answer.payload.end()), "too many descriptors with one frame");
    EXPECT_TRUE(ClosedByService(fd));
    close(fd);
    const int next = Connect(kHungRun);
    EXPECT_TRUE(Poll(next)) << "the service serves on";
    close(next);
  }
}

TEST_F(HostileTest, TwoServicesStartedTogetherOnAStaleSocketLeaveOne) {
  for (int round = 0; round < 8; ++round) {
    // A stale socket file: bound, then its service gone without removing it.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = Address(socket_);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    close(stale);

    int outA = -1, outB = -1;
    const pid_t a = Spawn({"--tracks", "5"}, &outA, dir_ + "/a.err");
    const pid_t b = Spawn({"--tracks", "5"}, &outB, dir_ + "/b.err");
    const std::string lineA = ReadLine(outA), lineB = ReadLine(outB);
    close(outA);
    close(outB);
    const bool aServes = lineA.find("socket " + socket_) != std::string::npos;
    const bool bServes = lineB.find("socket " + socket_) != std::string::npos;
    ASSERT_NE(aServes, bServes) << "round " << round << ": exactly one serves";
    const pid_t loser = aServes ? b : a;
    EXPECT_EQ(WaitExit(loser), 1) << "round " << round;
    EXPECT_EQ(ReadFile(dir_ + (aServes ? "/b.err" : "/a.err")),
              "mscdex: a drive service is already running on " + socket_ +
                  "; to change its disc: mscdex load IMAGE.cue|demo\n");

    // The lock stays taken while the winner lives.
    const int lock = open((socket_ + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_NE(flock(lock, LOCK_EX | LOCK_NB), 0);
    close(lock);

    EXPECT_EQ(Mscdex("unload").code, 0) << "the winner is the one the verbs reach";
    EXPECT_EQ(WaitExit(aServes ? a : b), 0);
  }
}

TEST_F(HostileTest, AnswersQuotingLongPathsStillFitAFrame) {
  Start();
  // A name longer than a frame: the verb opens the sheet itself and says
  // why it cannot, the whole name quoted.
  const std::string missing = dir_ + "/" + std::string(4050, 'x') + ".cue";
  Outcome r = Mscdex("load '" + missing + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.find("frame"), std::string::npos) << r.err.substr(0, 200);
  EXPECT_EQ(r.err, "mscdex: " + missing + ": cannot open the CUE sheet: File name too long\n");

  // A sheet whose FILE line names a long file, which the message quotes
  // twice: the reason survives the cut as well.
  const std::string sheet = dir_ + "/long.cue";
  std::ofstream(sheet) << "FILE \"" << std::string(2500, 'y') << ".bin\" BINARY\n  TRACK 01 AUDIO\n"
                       << "    INDEX 01 00:00:00\n";
  r = Mscdex("load " + sheet);
  EXPECT_EQ(r.code, 1);
  EXPECT_LE(r.err.size(), wire::kMaxPayload);
  EXPECT_EQ(r.err.rfind("mscdex: " + sheet + ": line 1: FILE", 0), 0u) << r.err.substr(0, 200);
  EXPECT_NE(r.err.find("File name too long\n"), std::string::npos) << r.err.substr(r.err.size() - 100);
  EXPECT_EQ(Mscdex("status").code, 0);
}

// A sheet in a folder below `base`, one folder of each of `widths`
// characters on the way, with a one-track BINARY file beside it; made
// through descriptors, so the whole path may be longer than the system
// takes in one name. Returns the path below `base`.
std::string DeepSheet(const std::string& base, const std::vector<size_t>& widths) {
  int at = open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string below;
  for (size_t i = 0; i < widths.size(); ++i) {
    const std::string name = std::to_string(i) + std::string(widths[i] - std::to_string(i).size(), 'd');
    EXPECT_EQ(mkdirat(at, name.c_str(), 0700), 0) << std::strerror(errno);
    const int next = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = next;
    below += name + "/";
  }
  const auto write = [at](const char* name, const std::string& bytes) {
    const int fd = openat(at, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  };
  write("disc.bin", std::string(2352 * 75 * 4, '\0'));
  write("disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  close(at);
  return below + "disc.cue";
}

// Sheets are loaded by descriptor: a path right at the system's limit, and
// one past it reached from the current folder, load as any other, the
// sheet's file found beside it.
TEST_F(HostileTest, SheetsOfAnyPathLengthTheSystemTakesLoad) {
  Start();
  // 4,095 characters in all, the longest name the system takes: folders of
  // 200 characters and one of what is left.
  std::vector<size_t> widths;
  size_t length = dir_.size() + 1 + std::string("disc.cue").size();
  while (4095 - length > 256) {
    widths.push_back(200);
    length += 201;
  }
  widths.push_back(4095 - length - 1);
  const std::string sheet = dir_ + "/" + DeepSheet(dir_, widths);
  ASSERT_EQ(sheet.size(), 4095u);
  Outcome r = Mscdex("load '" + sheet + "'");
  EXPECT_EQ(r.code, 0) << r.err.substr(0, 300) << " ... " << r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
  EXPECT_EQ(r.out.rfind("mscdex: image " + dir_, 0), 0u) << r.out.substr(0, 200);
  EXPECT_NE(Mscdex("status").out.find("1 track, 00:04:00 long"), std::string::npos);

  // Past the limit: only a relative name from a folder far down reaches it.
  const std::string far = dir_ + "/far";
  ASSERT_EQ(mkdir(far.c_str(), 0700), 0);
  const std::string below = DeepSheet(far, std::vector<size_t>(24, 200));
  ASSERT_GT(far.size() + below.size(), 4096u);
  const std::string out = dir_ + "/far.out", err = dir_ + "/far.err";
  const pid_t child = fork();
  if (child == 0) {
    // One folder at a time: the whole path is too long for one chdir.
    if (chdir(far.c_str()) != 0) _exit(126);
    for (size_t at = 0, slash; (slash = below.find('/', at)) != std::string::npos; at = slash + 1)
      if (chdir(below.substr(at, slash - at).c_str()) != 0) _exit(126);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    execl(KESP_MSCDEX_PATH, KESP_MSCDEX_PATH, "load", "disc.cue", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << ReadFile(err);
  EXPECT_NE(ReadFile(out).find("in drive"), std::string::npos) << ReadFile(out) << ReadFile(err);
}

TEST_F(HostileTest, LoadsRunBesideTheAnswersAndAFailedOneWritesOneLine) {
  const pid_t pid = Start();
  // A sheet libcue chokes on character by character: a megabyte of it.
  const std::string flood = dir_ + "/flood.cue";
  {
    std::ofstream f(flood);
    f << "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const std::string junk(79, '@');
    for (int i = 0; i < 12000; ++i) f << junk << "\n";
  }
  std::atomic<bool> loading{true};
  Outcome load;
  std::thread loader([&] {
    load = Mscdex("load " + flood, "load");
    loading = false;
  });
  int answeredDuringLoad = 0;
  while (loading) {
    const Outcome r = Mscdex("status");
    EXPECT_EQ(r.code, 0) << r.err;
    if (loading) answeredDuringLoad += r.code == 0;
  }
  loader.join();
  EXPECT_EQ(load.code, 1);
  EXPECT_EQ(load.err.rfind("mscdex: " + flood + ": ", 0), 0u) << load.err;
  // Not a timing goal: a load that ends before the first status goes out
  // proves nothing, so the count is only reported.
  std::cout << "status answered " << answeredDuringLoad << " times during the load\n";

  // Each failure is one line on the service's stderr, however much libcue
  // had to say about the sheet.
  const std::string refused = dir_ + "/refused.cue";
  std::ofstream(refused) << "FILE \"a.bin\" BINARY\n  TRACK 01 SOUND\n    INDEX 01 00:00:00\n";
  EXPECT_NE(Mscdex("load " + refused).err.find("libcue cannot parse the sheet"), std::string::npos);
  EXPECT_EQ(Mscdex("load " + dir_ + "/missing.cue").code, 1);
  EXPECT_EQ(Mscdex("load " + dir_).code, 1);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  // One line a failed load; the service's own start-up lines (such as the
  // one that says there is no session bus for the media keys) aside.
  std::string err;
  {
    std::istringstream lines(ReadFile(dir_ + "/service.err"));
    for (std::string line; std::getline(lines, line);) {
      if (line.find(dir_) != std::string::npos) err += line + "\n";
    }
  }
  // The missing sheet is not among them: the verb itself could not open it.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err.substr(0, 500);
  EXPECT_LT(err.size(), 4u * 1024) << "nothing of libcue's chatter";
}

// Names and lines of a sheet, and libcdio's complaints, come from outside:
// none of their control characters reaches the user's terminal or the
// service's log, and nothing of libcdio's reaches the service's stdout.
TEST_F(HostileTest, OutsideTextReachesNoTerminalRaw) {
  int out = -1;
  const pid_t pid = Spawn({"--tracks", "5,5"}, &out, dir_ + "/service.err");
  ASSERT_NE(ReadLine(out).find("socket " + socket_), std::string::npos);
  const std::string escapes = "\x1b]0;PWNED\x07\x1b[2J";
  const struct {
    std::string sheet;
    std::string says;  // what the refusal still says, cleaned
  } cases[] = {
      {"FILE \"" + escapes + ".bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
       "line 1: FILE \"]0;PWNED[2J.bin\": cannot open"},
      {"FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00" + escapes + "\n",
       "line 3: INDEX has a bad time \"00:00]0;PWNED[2J\""},
  };
  const auto controls = [](const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f;
    });
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string sheet = dir_ + "/escape" + std::to_string(n++) + ".cue";
    std::ofstream(sheet) << c.sheet;
    const Outcome r = Mscdex("load " + sheet);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(controls(r.err), 0) << ::testing::PrintToString(r.err);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << ::testing::PrintToString(r.err);
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Mscdex("load --device /dev/null").code, 1);
  const Outcome empty = Mscdex("load --device ''");
  EXPECT_EQ(empty.code, 2) << empty.err;
  EXPECT_NE(empty.err.find("--device needs the path of a drive"), std::string::npos) << empty.err;
  EXPECT_EQ(Mscdex("unload").code, 0);
  EXPECT_EQ(WaitExit(pid), 0);

  std::string rest;
  for (std::string part; !(part = ReadLine(out)).empty();) rest += part;
  close(out);
  EXPECT_EQ(rest, "mscdex: drive service ended\n") << "the service's stdout holds its own lines alone";
  const std::string err = ReadFile(dir_ + "/service.err");
  EXPECT_EQ(controls(err), 0) << ::testing::PrintToString(err);
  EXPECT_EQ(err.find("\n\n"), std::string::npos) << err;
  EXPECT_NE(err.find("mscdex: libcdio: "), std::string::npos) << err;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("mscdex: ", 0), 0u) << "every line says whose it is: " << line;
}

// A fake service that answers every call after `delay`, or holds every
// answer back while it is told to, and counts the calls that reach it.
class SlowService {
 public:
  static constexpr std::chrono::milliseconds kHold{-1};

  SlowService(const std::string& path, std::chrono::milliseconds delay) : delay_(delay.count()) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = Address(path);
    if (bind(listen_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listen_, 64) != 0)
      std::abort();
    if (pipe(stop_) != 0) std::abort();
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowService() {
    if (write(stop_[1], "x", 1) != 1) std::abort();
    thread_.join();
    close(listen_);
    close(stop_[0]);
    close(stop_[1]);
  }
  void SetDelay(std::chrono::milliseconds delay) { delay_ = delay.count(); }
  long Calls() const { return calls_; }

 private:
  // One connection at a time, answering each call with its own registers.
  void Serve() {
    std::vector<pollfd> fds;
    int client = -1;
    std::vector<uint8_t> in;
    for (;;) {
      fds = {{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}, {client, POLLIN, 0}};
      if (poll(fds.data(), fds.size(), -1) <= 0) continue;
      if (fds[0].revents) break;
      if (fds[1].revents) {
        if (client >= 0) close(client);
        client = accept(listen_, nullptr, nullptr);
        in.clear();
        continue;
      }
      if (!fds[2].revents) continue;
      uint8_t c[4096];
      const ssize_t n = recv(client, c, sizeof(c), 0);
      if (n <= 0) {
        close(client);
        client = -1;
        continue;
      }
      in.insert(in.end(), c, c + n);
      wire::Frame f;
      size_t used = 0;
      while (wire::DecodeFrame(in, f, used) == wire::DecodeResult::kOk) {
        in.erase(in.begin(), in.begin() + static_cast<long>(used));
        ++calls_;
        const long delay = delay_.load();
        if (delay < 0) continue;  // held back: the caller's wait runs out
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        wire::CallMessage call;
        if (!wire::DecodeCall(f.payload, call)) continue;
        call.bx = 1;
        const std::vector<uint8_t> out = wire::EncodeFrame(wire::FrameType::kCallAnswer, wire::EncodeCall(call));
        if (send(client, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
      }
    }
    if (client >= 0) close(client);
  }

  std::atomic<long> delay_;
  std::atomic<long> calls_{0};
  int listen_ = -1;
  int stop_[2];
  std::thread thread_;
};

bool Found(SocketMultiplex& mux) {
  MultiplexRegs regs;
  regs.ax = kGetDriveCount;
  mux.Interrupt2F(regs, {}, {});
  return regs.bx == 1;
}

// A service that never answers is waited for once; then it counts as gone and
// the calls that follow fail without reaching it, until a later call tries
// again and finds it answering.
TEST_F(HostileTest, AServiceTooSlowToWaitForCountsAsGone) {
  SlowService slow(socket_, SlowService::kHold);
  SocketMultiplex mux(socket_);
  EXPECT_FALSE(Found(mux)) << "a call gives up on an answer that never comes";
  EXPECT_EQ(slow.Calls(), 1);
  // Gone: the calls of a whole panel pass fail at once, without a wait each.
  // One more call may reach the service for each retry interval that passes
  // meanwhile (a loaded machine may stall the loop for one or more), so the
  // bound follows the time the loop took; every call reaching the service
  // would mean no "gone" at all.
  const auto passStart = std::chrono::steady_clock::now();
  for (int i = 0; i < 35; ++i) EXPECT_FALSE(Found(mux));
  const auto retries = (std::chrono::steady_clock::now() - passStart) / SocketMultiplex::kRetryAfter;
  EXPECT_LE(slow.Calls(), 2 + retries) << "calls while gone reach the service";

  // Later on, one call tries again and finds it answering.
  slow.SetDelay(0ms);
  EXPECT_TRUE(Eventually([&] { return Found(mux); }));
  EXPECT_TRUE(Found(mux));
}

// The command line's calls have one total wait between them: answers slow
// enough that the calls of `kesp 5` would take twenty seconds and more are
// taken while the total lasts, and the rest fail at once after it. The single
// call's wait is set beyond the total, so only the total can end the calls.
// The total is many times one answer's delay, so that a loaded machine still
// gets the first answer inside it.
TEST_F(HostileTest, TheCommandLinePathsHaveATotalWait) {
  SlowService slow(socket_, 600ms);
  SocketMultiplex mux(socket_, kHungRun);
  mux.LimitTotalWait(5000ms);
  int answered = 0;
  for (int i = 0; i < 36; ++i) answered += Found(mux);  // the calls of `kesp 5`
  EXPECT_GE(answered, 1) << "slow answers inside the total are still taken";
  EXPECT_LT(answered, 36) << "the total wait ended the calls";
  // Only the call cut short reached the service besides the answered ones
  // (the service may read it a moment after the caller gave up).
  EXPECT_TRUE(Eventually([&] { return slow.Calls() == answered + 1; }))
      << slow.Calls() << " calls for " << answered << " answers: the calls after the total reach the service";
  // Lifted (the panel opens), a call waits for its answer again; the fake
  // service, one call at a time, still works off the last call cut short.
  slow.SetDelay(0ms);
  mux.LiftTotalWait();
  EXPECT_TRUE(Found(mux));
}

// The kesp program itself: `kesp 5` against a service that answers every
// call after 0.3 s ends by itself, with exit code 0 and its screen (36 such
// calls would take 11 s; the total wait ends them).
TEST_F(HostileTest, KespEndsOnASlowService) {
  SlowService slow(socket_, 300ms);
  const std::string out = dir_ + "/kesp.out";
  const int status = std::system(("KESP_MSCDEX_SOCKET=" + socket_ + " " + KESP_PROGRAM_PATH + " 5 >" + out +
                                  " 2>&1")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(ReadFile(out).empty());
  EXPECT_LT(slow.Calls(), 36) << "the total wait ended the calls";
}

// A service that has no room for anyone: it answers every newcomer with the
// busy frame and closes, as the drive service does when every connection it
// holds has a call in flight.
class BusyService {
 public:
  explicit BusyService(const std::string& path) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = Address(path);
    if (bind(listen_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listen_, 64) != 0)
      std::abort();
    if (pipe(stop_) != 0) std::abort();
    thread_ = std::thread([this] {
      const std::string why = wire::kBusyText;
      const std::vector<uint8_t> busy =
          wire::EncodeFrame(wire::FrameType::kProtocolError, std::vector<uint8_t>(why.begin(), why.end()));
      for (;;) {
        pollfd fds[] = {{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
        if (poll(fds, 2, -1) <= 0) continue;
        if (fds[0].revents) break;
        const int client = accept(listen_, nullptr, nullptr);
        if (client < 0) continue;
        if (send(client, busy.data(), busy.size(), MSG_NOSIGNAL) < 0) {
          // Gone already.
        }
        close(client);
      }
    });
  }
  ~BusyService() {
    if (write(stop_[1], "x", 1) != 1) std::abort();
    thread_.join();
    close(listen_);
    close(stop_[0]);
    close(stop_[1]);
  }

 private:
  int listen_ = -1;
  int stop_[2];
  std::thread thread_;
};

TEST_F(HostileTest, ABusyServiceIsCalledBusyNeverMissing) {
  BusyService busy(socket_);
  const std::string out = dir_ + "/kesp.out";
  const int status =
      std::system(("KESP_MSCDEX_SOCKET=" + socket_ + " " + KESP_PROGRAM_PATH + " 2 >" + out + " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  const std::string said = ReadFile(out);
  EXPECT_NE(said.find("the drive service is busy, please try again."), std::string::npos) << said;
  EXPECT_EQ(said.find("MSCDEX.EXE"), std::string::npos) << said;

  const Outcome r = Mscdex("status");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "mscdex: the drive service is busy (it has no room for another connection); try again\n");

  SocketMultiplex mux(socket_);
  EXPECT_FALSE(Found(mux));
  EXPECT_TRUE(mux.ServiceBusy());
}

TEST_F(HostileTest, ASocketDirectoryOfAnotherUserIsNamedWithItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a directory owned by another user";
  const std::string taken = dir_ + "/kesp-taken";
  ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
  ASSERT_EQ(chown(taken.c_str(), 1, 1), 0);
  setenv("KESP_MSCDEX_SOCKET", (taken + "/mscdex.sock").c_str(), 1);
  const Outcome r = Mscdex("--foreground --audio null");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("mscdex: cannot use " + taken + "/mscdex.sock: " + taken + " belongs to user ", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("uid 1)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("set KESP_MSCDEX_SOCKET to another socket path"), std::string::npos) << r.err;

  // On the /tmp fallback the way out names both variables.
  unsetenv("KESP_MSCDEX_SOCKET");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = runtime ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  const std::string hint = wire::HowToChooseSocket();
  if (runtime) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  EXPECT_NE(hint.find("XDG_RUNTIME_DIR"), std::string::npos) << hint;
  EXPECT_NE(hint.find("KESP_MSCDEX_SOCKET"), std::string::npos) << hint;
}

TEST(FitText, CutsTheMiddleAndKeepsBothEnds) {
  const std::string reason = ": cannot open the CUE sheet";
  struct Case {
    std::string text;
    size_t limit;
  };
  const std::string umlauts = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\xC3\xBC";  // ü
    return s;
  }();
  const Case cases[] = {
      {"short" + reason, 4095},
      {"mscdex: /" + std::string(5000, 'x') + reason, 4095},
      {"mscdex: /" + umlauts + reason, 101},
      {"mscdex: /" + umlauts + reason, 100},
      {std::string(17, 'a'), 16},
  };
  for (const Case& c : cases) {
    const std::string cut = wire::FitText(c.text, c.limit);
    EXPECT_LE(cut.size(), c.limit);
    if (c.text.size() <= c.limit) {
      EXPECT_EQ(cut, c.text);
      continue;
    }
    EXPECT_NE(cut.find(" ... "), std::string::npos);
    EXPECT_EQ(cut.substr(0, 2), c.text.substr(0, 2));
    EXPECT_EQ(cut.back(), c.text.back());
    if (c.text.size() > 100) {
      EXPECT_EQ(cut.substr(cut.size() - reason.size()), reason);
    }
    // No sequence cut in half: every lead byte keeps its continuation.
    for (size_t i = 0; i + 1 < cut.size(); ++i)
      if (static_cast<unsigned char>(cut[i]) == 0xC3) {
        EXPECT_EQ(static_cast<unsigned char>(cut[i + 1]) & 0xC0, 0x80);
      }
    EXPECT_NE(static_cast<unsigned char>(cut[cut.find(" ... ") + 5]) & 0xC0, 0x80);
  }
  EXPECT_LE(wire::EncodeControlAnswer({false, cases[1].text}).size(), wire::kMaxPayload);
}

}  // namespace
}  // namespace kesp::drive
