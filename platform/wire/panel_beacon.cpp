#include "platform/wire/panel_beacon.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/wire/wire.h"

namespace kesp {

PanelBeacon::~PanelBeacon() {
  if (!path_.empty()) unlink(path_.c_str());
}

bool PanelBeacon::Listen(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (listener_ || path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  // Only in a folder of this user's alone, as the service's socket: in any
  // other, someone else could put a socket or a link where this one goes.
  if (!wire::CheckSocketDirectory(path, false).empty()) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return false;
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    if (errno != EADDRINUSE) return false;
    // Taken: by an open panel, which answers, or by a file a panel that died
    // left behind, which is refused and may go.
    UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe) return false;
    if (connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 || errno != ECONNREFUSED)
      return false;
    if (unlink(path.c_str()) != 0 || bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
      return false;
  }
  path_ = path;
  if (listen(fd.get(), 4) != 0) return false;
  listener_ = std::move(fd);
  return true;
}

bool PanelBeacon::TakeRaiseRequest() {
  if (!listener_) return false;
  bool asked = false;
  for (;;) {
    UniqueFd peer(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer) return asked;
    ucred cred{};
    socklen_t len = sizeof(cred);
    // The directory is this user's alone; the check keeps it so should the
    // socket be reached some other way.
    if (getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid()) asked = true;
  }
}

}  // namespace kesp
