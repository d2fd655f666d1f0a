// The drive service's socket: binds the Unix socket, accepts the player and
// the mscdex verbs (only from this same user), and answers their frames one
// at a time on a single thread that sleeps in poll() while nothing happens.
// Loads run on a thread of their own, so a slow or hostile image never holds
// up the answers to everyone else.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drive/service/control.h"
#include "drive/engine.h"

namespace kesp::drive {

class Server {
 public:
  using Clock = std::chrono::steady_clock;

  // The most connections served at once. When the table is full, a newcomer
  // takes the place of the connection idle longest; the service's
  // descriptors stay bounded either way.
  static constexpr size_t kMaxClients = 64;
  // Connections taken from the listen queue per turn of the loop, so that a
  // storm of reconnecting peers never keeps the loop from the clients it has
  // and from the stop signal.
  static constexpr size_t kAcceptsPerTurn = 16;
  // A connection that sent a frame less than this long ago is in use (a
  // panel polls many times a second) and is never evicted for a newcomer.
  static constexpr std::chrono::milliseconds kInUseFor{1000};
  // A frame begun but not finished within this long is not coming; its
  // connection is closed.
  static constexpr std::chrono::milliseconds kPartialFrameDeadline{1000};

  Server(DriveEngine& engine, DiscLoader loader);

  // The title service that answers `id`, `lookup` and the identity in
  // `status --long`; null (the default) for none. It must outlive Run().
  void SetTitles(TitleService* titles) { titles_ = titles; }
  ~Server();  // closes the descriptors; the socket file stays (see RemoveSocket)

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens on `path`, after checking its directory (creating it if
  // missing) and taking the lock file beside it ("PATH.lock"), which this
  // service holds for its whole life so that two services never share a
  // socket. Refuses when another service holds the lock or answers there, or
  // when the path is something other than a socket; a stale socket file is
  // removed. Returns "" on success, else the line to print. A relative path
  // is taken from the current directory and kept absolute (see Path()).
  std::string Bind(const std::string& path);

  // Serves until an unload verb, or until `stopFd` (a signalfd, a pipe, or -1
  // for none) becomes readable. The loading thread lives as long as this call.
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
    uint64_t id = 0;           // never reused, so a finished load finds its client or none
    std::vector<uint8_t> in;   // bytes of a frame not yet complete
    std::vector<uint8_t> out;  // answers not yet written
    bool closeWhenFlushed = false;
    bool loading = false;      // its load runs; its further frames wait until it is answered
    uint64_t acceptTurn = 0;   // the loop turn that accepted it
    Clock::time_point lastFrame;     // when its last whole frame came, or when it was accepted
    bool sentFrame = false;          // it has sent at least one whole frame
    Clock::time_point partialSince;  // when `in` began to hold part of a frame
  };

  // What the loading thread works on and hands back.
  struct LoadJob {
    uint64_t client = 0;
    std::string argument;
  };
  struct LoadResult {
    uint64_t client = 0;
    std::unique_ptr<DiscSource> disc;
    std::string error;
  };

  void Accept();
  // Room for one more connection: false when every connection is in use.
  bool MakeRoom();
  // Reads what the client sent and answers every complete frame. False when
  // the connection is to be closed now.
  bool Receive(Client& client);
  // Answers the complete frames in `client.in`, up to a load.
  void AnswerBuffered(Client& client);
  bool Flush(Client& client);
  void Answer(Client& client, const wire::Frame& frame);
  void ProtocolError(Client& client, const std::string& why);
  void SendAnswer(Client& client, const wire::ControlAnswer& answer);

  void LoadLoop();
  void TakeLoadResult();
  void StopLoader();

  DriveEngine& engine_;
  DiscLoader loader_;
  TitleService* titles_ = nullptr;
  std::string path_;
  int listenFd_ = -1;
  int lockFd_ = -1;
  dev_t socketDev_ = 0;
  ino_t socketIno_ = 0;
  bool quit_ = false;
  std::vector<Client> clients_;
  uint64_t nextClientId_ = 1;
  uint64_t turn_ = 0;

  // The loading thread, one load at a time. The mutex guards the job, the
  // result and `stopLoading_`; `loadDone_` is a pipe whose read end the loop
  // polls, written once a result is ready.
  std::thread loadThread_;
  std::mutex loadMutex_;
  std::condition_variable loadWake_;
  std::optional<LoadJob> job_;
  std::optional<LoadResult> result_;
  bool stopLoading_ = false;
  bool loadBusy_ = false;  // the loop's own view: a load was handed over and is not answered yet
  int loadDone_[2] = {-1, -1};
};

}  // namespace kesp::drive
