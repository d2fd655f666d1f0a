// The drive service's socket: binds the Unix socket, accepts the player and
// the mscdex verbs (only from this same user), and answers their frames on a
// single thread that sleeps in epoll while nothing happens. The service is
// shared fairly: each turn of the loop answers at most one frame a client,
// and the frames of newcomers before any other, so a verb gets through while
// hundreds of panels poll or a storm of peers turns the table over. Loads run
// on a thread of their own, so a slow or hostile image never holds up the
// answers to everyone else.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drive/service/control.h"
#include "drive/engine.h"
#include "platform/result.h"
#include "platform/wire/drive_page.h"

namespace kesp::drive {

class Server {
 public:
  using Clock = std::chrono::steady_clock;

  // The most connections served at once, whatever the process may open.
  static constexpr size_t kMostClients = 8192;
  // Connections taken from the listen queue per turn of the loop: enough to
  // empty the queue of a storm of a thousand peers in a few turns, few enough
  // that the clients already served and the stop signal wait no longer than
  // a few milliseconds for their turn.
  static constexpr size_t kAcceptsPerTurn = 256;
  // A frame begun but not finished within this long is not coming; its
  // connection is closed.
  static constexpr std::chrono::milliseconds kPartialFrameDeadline{1000};
  // Descriptors one frame may bring along (a sheet and its folder); a peer
  // that sends more is not one of ours.
  static constexpr size_t kMaxPassedDescriptors = 2;

  // How many connections a process may keep when it may open `openLimit`
  // descriptors: what is left after those the service needs for itself (its
  // socket, audio, the session bus, and the files of a disc, up to one a
  // track).
  static size_t TableSize(uint64_t openLimit);

  // `maxClients` 0: sized by TableSize from the process's RLIMIT_NOFILE.
  Server(DriveEngine& engine, DiscLoader loader, size_t maxClients = 0);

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
  // removed. Fails with the line to print. A relative path is taken from
  // the current directory and kept absolute (see Path()).
  Result<void> Bind(const std::string& path);

  // Serves until an unload verb, or until `stopFd` (a signalfd, a pipe, or -1
  // for none) becomes readable. The loading thread lives as long as this call.
  void Run(int stopFd);

  // Removes the socket file if it is still the one this service bound.
  void RemoveSocket();

  // Closes the listening descriptor without removing the file: the parent of
  // a detaching service gives its copy up this way.
  void CloseListener();

  const std::string& Path() const { return path_; }
  size_t MaxClients() const { return maxClients_; }

 private:
  struct Client {
    int fd = -1;
    uint64_t id = 0;           // never reused, and in the order of arrival: the oldest has the lowest
    std::vector<uint8_t> in;   // bytes of frames not yet answered
    std::vector<uint8_t> out;  // answers not yet written
    bool closeWhenFlushed = false;
    bool loading = false;      // its load runs; its further frames wait until it is answered
    bool sentFrame = false;    // it has had a frame answered
    bool queued = false;       // a whole frame waits in `in` for its next turn
    bool dead = false;         // to be closed at the end of this turn
    uint64_t servedTurn = 0;   // the turn that answered its last frame
    uint32_t watching = 0;     // the epoll events it is registered for
    Clock::time_point partialSince;  // when `in` began to hold part of a frame
    // Descriptors it sent, each with the place in its byte stream where it
    // came (the count of bytes received before it): a frame takes those that
    // came with its own bytes.
    uint64_t inStart = 0;  // the stream position of in[0]
    std::deque<std::pair<uint64_t, int>> passed;
  };

  // What the loading thread works on and hands back.
  struct LoadJob {
    uint64_t client = 0;
    std::string argument;
    int sheetFd = -1;   // with a sheet sent as descriptors: the sheet, taken by the load
    int folderFd = -1;  // and its folder, closed once the load is done
  };
  struct LoadResult {
    uint64_t client = 0;
    Result<std::unique_ptr<DiscSource>> disc;  // the disc made, or why there is none
  };

  void Accept();
  // Room for one more connection: closes the oldest connection that has no
  // call in flight. False when every connection has one.
  bool Evict();
  // A frame of it is being read or answered, or its load runs.
  static bool InFlight(const Client& c) { return c.loading || !c.in.empty() || !c.out.empty(); }
  // Reads what the client sent (without answering). False when the
  // connection is to be closed now.
  bool Receive(Client& client);
  // Answers the first complete frame in `client.in`, if there is one and the
  // client may be answered now; queues the client when another whole frame
  // follows.
  void AnswerOne(Client& client);
  // Sends what it can and updates what the client is watched for. False when
  // the connection is to be closed now.
  bool Settle(Client& client);
  bool Flush(Client& client);
  void Watch(Client& client);
  void Drop(Client& client);
  void Answer(Client& client, const wire::Frame& frame, std::vector<int> passed);
  void ProtocolError(Client& client, const std::string& why);
  void SendAnswer(Client& client, const wire::ControlAnswer& answer);
  // Closes the connections whose half frame has waited past its deadline.
  void SweepPartials(Clock::time_point now);

  void LoadLoop();
  void TakeLoadResult();
  void StopLoader();

  DriveEngine& engine_;
  std::unique_ptr<wire::DrivePageWriter> page_;  // the drive-state page, while Run serves
  DiscLoader loader_;
  size_t maxClients_;
  TitleService* titles_ = nullptr;
  std::string path_;
  int listenFd_ = -1;
  int lockFd_ = -1;
  int epollFd_ = -1;
  dev_t socketDev_ = 0;
  ino_t socketIno_ = 0;
  bool quit_ = false;
  std::map<uint64_t, Client> clients_;  // by id: the oldest first
  std::deque<uint64_t> queue_;          // clients with a whole frame waiting, in the order they wait
  uint64_t nextClientId_ = 1;
  uint64_t turn_ = 0;
  // Accepting pauses for a moment when the process is out of descriptors,
  // since the listening socket would otherwise wake the loop at once again.
  Clock::time_point acceptPausedUntil_;
  bool listenWatched_ = false;
  Clock::time_point nextSweep_;

  // The loading thread, one load at a time. The mutex guards the job, the
  // result and `stopLoading_`; `loadDone_` is a pipe whose read end the loop
  // watches, written once a result is ready.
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
