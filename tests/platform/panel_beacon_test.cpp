// The open panel's raise socket: one panel holds it, every connection of
// this user is one request, and a socket file a dead panel left is taken over.
#include "platform/wire/panel_beacon.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/wire/wire_socket.h"
#include "tests/support/scratch_dir.h"

namespace kesp {
namespace {

bool Knock(const std::string& path) {
  std::string error;
  const int fd = wire::ConnectToService(path, std::chrono::milliseconds(500), error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST(PanelBeacon, OnePanelHoldsItAndEachConnectionIsARequest) {
  testing::ScratchDir dir("kesp-beacon");
  const std::string path = dir / "mscdex.sock.panel";
  {
    PanelBeacon open;
    ASSERT_TRUE(open.Listen(path));
    EXPECT_FALSE(open.TakeRaiseRequest()) << "nobody asked yet";
    PanelBeacon second;
    EXPECT_FALSE(second.Listen(path)) << "a second panel took the first one's socket";
    ASSERT_TRUE(Knock(path));
    ASSERT_TRUE(Knock(path));
    EXPECT_TRUE(open.TakeRaiseRequest());
    EXPECT_FALSE(open.TakeRaiseRequest()) << "both requests are taken at once";
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the socket stays after the panel";

  // A socket file nobody listens on, as a panel that died leaves it.
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  PanelBeacon next;
  ASSERT_TRUE(next.Listen(path));
  ASSERT_TRUE(Knock(path));
  EXPECT_TRUE(next.TakeRaiseRequest());
}

TEST(PanelBeacon, OnlyInAFolderOfThisUsersAlone) {
  testing::ScratchDir dir("kesp-beacon");
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  PanelBeacon beacon;
  EXPECT_FALSE(beacon.Listen(dir / "mscdex.sock.panel"));
  EXPECT_FALSE(std::filesystem::exists(dir / "mscdex.sock.panel"));
}

}  // namespace
}  // namespace kesp
