// The frame format and the socket path rules.
#include "platform/device_request.h"
#include "platform/wire/wire.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/wire/wire_socket.h"
#include "tests/support/scratch_dir.h"

namespace kesp::wire {
namespace {

// Two frames of different types lie back to back in one buffer, as a stream socket may deliver
// them. The first decode must report its own length in used and ignore the bytes behind it.
TEST(WireFrame, RoundTripsAndStopsAtTheFrameEnd) {
  CallMessage call;
  call.ax = kSendRequest;
  call.bx = 0x1234;
  call.cx = 3;
  call.dx = 0xBEEF;
  call.carry = true;
  call.memory = {26, 0, 3, 0, 0};
  call.transfer = {12, 1, 2, 3};
  std::vector<uint8_t> stream = EncodeFrame(FrameType::kCall, EncodeCall(call));
  // Taken before the second frame is appended, so it marks the boundary that used has to match.
  const size_t first = stream.size();
  const std::vector<uint8_t> second = EncodeFrame(FrameType::kControl, EncodeControl({Verb::kLoad, "demo"}));
  stream.insert(stream.end(), second.begin(), second.end());

  Frame frame;
  size_t used = 0;
  ASSERT_EQ(DecodeFrame(stream, frame, used), DecodeResult::kOk);
  EXPECT_EQ(used, first);
  EXPECT_EQ(frame.type, FrameType::kCall);
  CallMessage back;
  ASSERT_TRUE(DecodeCall(frame.payload, back));
  EXPECT_EQ(back.ax, call.ax);
  EXPECT_EQ(back.bx, call.bx);
  EXPECT_EQ(back.cx, call.cx);
  EXPECT_EQ(back.dx, call.dx);
  EXPECT_TRUE(back.carry);
  EXPECT_EQ(back.memory, call.memory);
  EXPECT_EQ(back.transfer, call.transfer);

  // used counts from the start of the span that was passed in, so skipping that many bytes lands
  // on the next header.
  ASSERT_EQ(DecodeFrame(std::span(stream).subspan(used), frame, used), DecodeResult::kOk);
  ControlMessage verb;
  ASSERT_TRUE(DecodeControl(frame.payload, verb));
  EXPECT_EQ(verb.verb, Verb::kLoad);
  EXPECT_EQ(verb.argument, "demo");
}

// A reader that gets its bytes piecemeal calls DecodeFrame on such prefixes, from the empty one up
// to one byte short of the whole.
TEST(WireFrame, EveryTruncationNeedsMore) {
  const std::vector<uint8_t> frame = EncodeFrame(FrameType::kCall, std::vector<uint8_t>(40, 9));
  for (size_t n = 0; n < frame.size(); ++n) {
    Frame out;
    // A marker no decode of this input could produce: the frame is 8 header bytes plus 40 of
    // payload, 48 in all. Still finding 99 afterwards shows that used is left alone until a frame
    // is complete.
    size_t used = 99;
    EXPECT_EQ(DecodeFrame(std::span(frame).first(n), out, used), DecodeResult::kNeedMore) << n;
    EXPECT_EQ(used, 99u);
  }
}

// Apart from the text cases the inputs are a bare header, so the verdict has to come from the
// header alone. A reader can then drop a peer without first collecting the payload it announces.
TEST(WireFrame, BadHeadersAreRefusedBeforeTheirPayload) {
  auto header = [](uint8_t m0, uint8_t m1, uint8_t version, uint8_t type, uint32_t length) {
    // The length goes out lowest byte first: 0x00000102 becomes 2, 1, 0, 0.
    return std::vector<uint8_t>{m0, m1, version, type, static_cast<uint8_t>(length),
                                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
                                static_cast<uint8_t>(length >> 24)};
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    DecodeResult expected;
  };
  // A wrong first byte is garbage at once, although a right but incomplete start only asks for
  // more. The last rows pin the limit from both sides: kMaxPayload + 1 is refused, while
  // kMaxPayload passes the header checks and waits.
  const std::vector<Case> cases = {
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, DecodeResult::kGarbage},
      {"one wrong byte is enough", {'X'}, DecodeResult::kGarbage},
      {"half a magic", {'K', 'X'}, DecodeResult::kGarbage},
      {"version 2", header('K', 'D', 2, 1, 0), DecodeResult::kBadVersion},
      {"type 0", header('K', 'D', kVersion, 0, 0), DecodeResult::kBadType},
      {"type 99", header('K', 'D', kVersion, 99, 0), DecodeResult::kBadType},
      {"one byte over the limit", header('K', 'D', kVersion, 1, kMaxPayload + 1), DecodeResult::kTooLarge},
      {"4 GiB", header('K', 'D', kVersion, 1, 0xFFFFFFFFu), DecodeResult::kTooLarge},
      {"the limit itself waits for its payload", header('K', 'D', kVersion, 1, kMaxPayload), DecodeResult::kNeedMore},
  };
  for (const Case& c : cases) {
    Frame out;
    size_t used = 0;
    EXPECT_EQ(DecodeFrame(c.bytes, out, used), c.expected) << c.what;
  }
}

// The bad call payloads of the first part are a good one with a single change. The good one is
// decoded first, so a refusal can only come from that change.
TEST(WireFrame, MalformedPayloadsAreRefused) {
  CallMessage call;
  call.memory = {1, 2, 3};
  const std::vector<uint8_t> good = EncodeCall(call);
  CallMessage out;
  ASSERT_TRUE(DecodeCall(good, out));
  EXPECT_FALSE(DecodeCall(std::span(good).first(good.size() - 1), out)) << "short";
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(DecodeCall(longer, out)) << "trailing byte";
  std::vector<uint8_t> carry = good;
  // Byte 8 of an encoded call is the carry flag, and 2 is neither of its two values.
  carry[8] = 2;
  EXPECT_FALSE(DecodeCall(carry, out)) << "carry 2";
  CallMessage huge;
  // One byte over is the smallest block that breaks the limit.
  huge.memory.assign(kMaxBlock + 1, 0);
  EXPECT_FALSE(DecodeCall(EncodeCall(huge), out)) << "block above the limit";
  EXPECT_FALSE(DecodeCall({}, out)) << "empty";

  ControlMessage verb;
  EXPECT_FALSE(DecodeControl({}, verb));
  EXPECT_FALSE(DecodeControl(std::vector<uint8_t>{9}, verb)) << "unknown verb";
  // The first byte is the verb and the rest its argument. A C string would end at the zero, so "a"
  // would stand for a longer path.
  const std::vector<uint8_t> nul = {3, 'a', 0, 'b'};
  EXPECT_FALSE(DecodeControl(nul, verb)) << "NUL inside a path";
  ControlAnswer answer;
  EXPECT_FALSE(DecodeControlAnswer(std::vector<uint8_t>{2, 'x'}, answer));
  ASSERT_TRUE(DecodeControlAnswer(EncodeControlAnswer({true, "fine"}), answer));
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "fine");
}

// Sets or clears an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before setenv runs, because the pointer from getenv may not outlive
    // a change to the variable.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  // Empty when the variable was not set at all, which the destructor restores by unsetting it, not
  // by setting it to "".
  std::optional<std::string> old_;
};

// The order of choice is the service's own variable, then the runtime directory, then a folder in
// /tmp named after the effective user id. An empty value counts as unset, and a relative runtime
// directory is passed over.
TEST(WireSocketPath, FollowsTheEnvironment) {
  const std::string tmp = "/tmp/kesp-" + std::to_string(geteuid()) + "/mscdex.sock";
  struct Case {
    std::optional<std::string> kesp, xdg;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/x/y.sock", "/run/user/5", "/x/y.sock"},
      {std::nullopt, "/run/user/5", "/run/user/5/kesp/mscdex.sock"},
      {"", "/run/user/5", "/run/user/5/kesp/mscdex.sock"},
      {std::nullopt, std::nullopt, tmp},
      {std::nullopt, "", tmp},
      {std::nullopt, "relative/dir", tmp},
  };
  for (const Case& c : cases) {
    // Both objects end with each pass of the loop, so no case sees the values of the one before.
    EnvVar a("KESP_MSCDEX_SOCKET", c.kesp);
    EnvVar b("XDG_RUNTIME_DIR", c.xdg);
    EXPECT_EQ(SocketPath(), c.expected);
  }
}

class SocketDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path the tests would build names such as "/kesp" directly under the file
    // system's root, so the test stops here.
    ASSERT_FALSE(scratch_.Path().empty());
    root_ = scratch_.Path();
  }
  kesp::testing::ScratchDir scratch_{"kesp-wire"};
  std::string root_;
};

TEST_F(SocketDirectoryTest, CreatesAPrivateDirectory) {
  const std::string sock = root_ + "/kesp/mscdex.sock";
  // This has to come first: it needs the folder to be missing, and the next call creates it. An
  // empty string means no problem was found.
  EXPECT_NE(CheckSocketDirectory(sock, false), "") << "missing and not to be created";
  ASSERT_EQ(CheckSocketDirectory(sock, true), "");
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/kesp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(CheckSocketDirectory(sock, true), "") << "an existing private directory is fine";
}

TEST_F(SocketDirectoryTest, RefusesDirectoriesOthersControl) {
  const std::string dir = root_ + "/d";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // Write permission for the group or for others is enough to refuse, each alone or both together.
  // The sticky bit of 01777 does not help here, though it does for a folder further up.
  for (mode_t mode : {0777, 0720, 0702, 01777}) {
    // chmod sets the mode exactly, whereas the mode given to mkdir is cut by the umask.
    chmod(dir.c_str(), mode);
    EXPECT_NE(CheckSocketDirectory(dir + "/s", true), "") << std::oct << mode;
  }
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(CheckSocketDirectory(dir + "/s", true), "") << "readable by others is not a risk";

  // The target has just been accepted with mode 0755, so only the link itself can cause the
  // refusal.
  const std::string link = root_ + "/link";
  ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
  EXPECT_NE(CheckSocketDirectory(link + "/s", true), "") << "a symbolic link";
  const std::string file = root_ + "/file";
  std::system(("touch '" + file + "'").c_str());
  EXPECT_NE(CheckSocketDirectory(file + "/s", true), "") << "a plain file";

  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.c_str(), 1, 1), 0);
    chmod(dir.c_str(), 0700);
    EXPECT_NE(CheckSocketDirectory(dir + "/s", true), "") << "owned by another user";
  }
}

// Whoever may write to a folder on the way may swap the private folder below
// it; only a sticky one (as /tmp) keeps others from renaming its entries.
TEST_F(SocketDirectoryTest, JudgesEveryFolderOnTheWay) {
  // fit is the expected verdict on the parent folder. A sticky folder with another owner is still
  // unfit, because the owner of a sticky folder may rename entries in it regardless.
  const struct {
    mode_t mode;
    bool otherOwner;
    bool fit;
  } cases[] = {
      {0755, false, true},   {0700, false, true},  {0775, false, false}, {0757, false, false},
      {01777, false, true},  {0755, true, false},  {01777, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (c.otherOwner && geteuid() != 0) continue;  // only root can give a folder away
    const std::string parent = root_ + "/p" + std::to_string(n++);
    ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    const std::string sock = parent + "/kesp/mscdex.sock";
    // The private folder is made while its parent is still fit. Afterwards only the parent
    // changes, so the second check judges the parent alone.
    ASSERT_EQ(CheckSocketDirectory(sock, true), "");
    chmod(parent.c_str(), c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(chown(parent.c_str(), 1, 1), 0);
    }
    const std::string problem = CheckSocketDirectory(sock, false);
    EXPECT_EQ(problem.empty(), c.fit) << std::oct << c.mode << " other owner " << c.otherOwner << ": "
                                      << problem;
    if (!c.fit) {
      // The message must name the folder at fault, not just the socket's path below it.
      EXPECT_NE(problem.find(parent), std::string::npos) << problem;
    }
    // A link to the private folder leads to the same verdict as the folder itself.
    const std::string link = root_ + "/l" + std::to_string(n);
    // Here the link stands on the way to the private folder, where it is followed. As the last
    // folder before the socket a link is refused, as the test above shows.
    ASSERT_EQ(symlink(parent.c_str(), link.c_str()), 0);
    EXPECT_EQ(CheckSocketDirectory(link + "/kesp/mscdex.sock", false).empty(), c.fit);
  }
}

// A service whose listen backlog is full is waited for until the timeout,
// and taken as soon as it makes room.
TEST_F(SocketDirectoryTest, ConnectWaitsOutAFullBacklog) {
  using namespace std::chrono_literals;
  const std::string path = root_ + "/busy.sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> waiting;
  // Nobody accepts yet, so each successful connect takes a place in the queue until one fails. The
  // sockets are non-blocking because a blocking connect would hang on a full queue instead of
  // reporting EAGAIN.
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      close(fd);
      break;
    }
    // The descriptors stay open to the end of the test so that the peers keep their places.
    waiting.push_back(fd);
    ASSERT_LT(waiting.size(), 1000u) << "the backlog never filled";
  }

  std::string error;
  EXPECT_EQ(ConnectToService(path, 150ms, error), -1);
  EXPECT_NE(error.find("no answer"), std::string::npos) << error;

  // The service takes one waiting peer a little later: the connect, which
  // keeps trying, gets in. The pause only puts the accept after the first
  // tries; the wait is long enough that only a hung run ends it.
  std::thread service([&] {
    std::this_thread::sleep_for(200ms);
    // Accepting takes a peer out of the queue, one of those already waiting, and its place goes to
    // the connect that is still trying.
    const int taken = accept(listener, nullptr, nullptr);
    if (taken >= 0) close(taken);
  });
  const int fd = ConnectToService(path, 60000ms, error);
  // The thread uses listener by reference, so it must finish before the descriptor is closed. The
  // checks after it are EXPECTs, which let the clean-up run even when the connect failed.
  service.join();
  EXPECT_GE(fd, 0) << error;
  if (fd >= 0) close(fd);
  for (int w : waiting) close(w);
  close(listener);
}

}  // namespace
}  // namespace kesp::wire
