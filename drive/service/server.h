// The drive service's socket: binds the Unix socket, accepts the player and
// the mscdex verbs (only from this same user), and answers their frames one
// at a time on a single thread that sleeps in poll() while nothing happens.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "drive/service/control.h"
#include "drive/engine.h"

namespace kesp::drive {

class Server {
 public:
  // The most connections served at once; further ones are closed at once, so
  // a runaway client cannot use up the service's descriptors.
  static constexpr size_t kMaxClients = 64;

  Server(DriveEngine& engine, DiscLoader loader);
  ~Server();  // closes the descriptors; the socket file stays (see RemoveSocket)

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens on `path`, after checking its directory (creating it if
  // missing). Refuses when a live service answers there, or when the path is
  // something other than a socket; a stale socket file is removed. Returns ""
  // on success, else the line to print. A relative path is taken from the
  // current directory and kept absolute (see Path()).
  std::string Bind(const std::string& path);

  // Serves until an unload verb, or until `stopFd` (a signalfd, a pipe, or -1
  // for none) becomes readable.
  void Run(int stopFd);

  // Removes the socket file if it is still the one this service bound.
  void RemoveSocket();

  // Closes the listening descriptor without removing the file: the parent of
  // a detaching service gives its copy up this way.
  void CloseListener();

  const std::string& Path() const { return path_; }

 private:
  struct Client {
    int fd = -1;
    std::vector<uint8_t> in;   // bytes of a frame not yet complete
    std::vector<uint8_t> out;  // answers not yet written
    bool closeWhenFlushed = false;
  };

  void Accept();
  // Reads what the client sent and answers every complete frame. False when
  // the connection is to be closed now.
  bool Receive(Client& client);
  bool Flush(Client& client);
  void Answer(Client& client, const wire::Frame& frame);
  void ProtocolError(Client& client, const std::string& why);

  DriveEngine& engine_;
  DiscLoader loader_;
  std::string path_;
  int listenFd_ = -1;
  dev_t socketDev_ = 0;
  ino_t socketIno_ = 0;
  bool quit_ = false;
  std::vector<Client> clients_;
};

}  // namespace kesp::drive
