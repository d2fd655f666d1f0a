// The disc in every room: Debian's Snapcast server reads a pipe stream fed by
// `mscdex --audio pipe:`, and two of its clients, on 127.0.0.1 and free
// ports, play it; each client's player writes what it plays to its stdout,
// where the disc's own samples must be found. Skipped without Snapcast.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/drive/outputs.h"

namespace kesp::drive {
namespace {

using namespace testing;

// A client of the test's server, playing into its stdout.
void StartClient(Child& client, const std::string& program, int port, const std::string& id,
                 const std::string& stderrPath) {
  client.Start({program, "-h", "127.0.0.1", "-p", std::to_string(port), "--hostID", id, "--player", "file",
                "--logsink", "stderr"},
               stderrPath);
}

// Waits until the client has played a whole frame of the disc; returns its
// place on the disc (a byte offset), or nothing at the deadline. Only what
// came since the last look is searched again.
std::optional<size_t> WaitForDiscAudio(Child& client, const PcmLocator& locator, size_t from = 0) {
  std::optional<size_t> place;
  size_t searched = 0;
  client.WaitForStdout([&](const std::string& out) {
    for (size_t at = searched; at + kBytesPerFrame <= out.size(); ++at) {
      const auto found = locator.Find(out, at, kBytesPerFrame);
      if (found && *found >= from) {
        place = found;
        return true;
      }
    }
    searched = out.size() >= kBytesPerFrame ? out.size() - kBytesPerFrame + 1 : 0;
    return false;
  });
  return place;
}

// True when the client's stdout holds the disc's frame at `place`.
bool Played(Child& client, const PcmLocator& locator, size_t place) {
  return client.WaitForStdout([&](const std::string& out) {
    for (size_t at = 0; at + kBytesPerFrame <= out.size(); ++at)
      if (locator.Find(out, at, kBytesPerFrame) == place) return true;
    return false;
  });
}

void PlayInTwoRooms(const std::string& snapserver, const std::string& snapclient, bool serverFirst);

TEST(Snapcast, TheDiscPlaysInEveryRoomThroughAPipeStream) {
  const std::string snapserver = OnPath("snapserver"), snapclient = OnPath("snapclient");
  if (snapserver.empty() || snapclient.empty())
    GTEST_SKIP() << "Snapcast's snapserver and snapclient are not installed (tools/install-deps.sh test)";

  // Either may start first: the server makes the pipe or takes the one that
  // mscdex made.
  for (const bool serverFirst : {true, false}) {
    SCOPED_TRACE(serverFirst ? "snapserver started first" : "mscdex started first");
    PlayInTwoRooms(snapserver, snapclient, serverFirst);
  }
}

void PlayInTwoRooms(const std::string& snapserver, const std::string& snapclient, bool serverFirst) {
  Service service;
  const TempDir& dir = service.Dir();
  NoiseDisc disc(dir, 40);
  const std::string fifo = dir / "snapfifo";
  const int port = FreePort();
  ASSERT_GT(port, 0);
  // The server's own settings: only the test's stream (Debian's default
  // configuration adds a /tmp/snapfifo stream a client would join instead),
  // on 127.0.0.1, without its control ports, its state kept in the test's
  // directory.
  std::ofstream(dir / "snapserver.conf")
      << "[server]\ndatadir = " << dir.Path() << "\n"
      << "[http]\nenabled = false\n[tcp]\nenabled = false\n"
      << "[stream]\nbind_to_address = 127.0.0.1\nport = " << port << "\n"
      << "source = pipe://" << fifo << "?name=CD&sampleformat=44100:16:2\n"
      << "[logging]\nsink = stderr\n";
  if (!serverFirst) service.Start({"--audio", "pipe:" + fifo, disc.cue});
  Child server;
  server.Start({snapserver, "-c", dir / "snapserver.conf"}, dir / "snapserver.err");
  ASSERT_TRUE(WaitForListener(port)) << ReadFile(dir / "snapserver.err");
  if (serverFirst) service.Start({"--audio", "pipe:" + fifo, disc.cue});
  Child kitchen, hall;
  StartClient(kitchen, snapclient, port, "kesp-test-kitchen", dir / "kitchen.err");
  SocketMultiplex mux(service.Socket());
  ASSERT_EQ(Play(mux, 150, 40 * 75).Error(), 0);

  const PcmLocator locator(disc.Bytes(150, 40 * 75));
  const std::optional<size_t> first = WaitForDiscAudio(kitchen, locator);
  ASSERT_TRUE(first) << "the first client plays no audio of the disc\n"
                     << ReadFile(dir / "kitchen.err") << ReadFile(dir / "snapserver.err");

  // A second client joins while the disc plays and hears it too, from a
  // later place on, and what it plays the first client plays as well.
  StartClient(hall, snapclient, port, "kesp-test-hall", dir / "hall.err");
  const std::optional<size_t> joined = WaitForDiscAudio(hall, locator, *first + kBytesPerFrame);
  ASSERT_TRUE(joined) << "the second client plays no audio of the disc\n" << ReadFile(dir / "hall.err");
  EXPECT_TRUE(Played(kitchen, locator, *joined)) << "the clients play different audio";
  EXPECT_NE(service.Status().find(", playing, "), std::string::npos);

  for (Child* c : {&hall, &kitchen, &server}) {
    c->Signal(SIGTERM);
    EXPECT_TRUE(c->WaitExit()) << "a Snapcast program did not end on SIGTERM";
  }
  EXPECT_EQ(service.Unload(), 0);
}

}  // namespace
}  // namespace kesp::drive
