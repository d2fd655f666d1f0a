// The disc's titles from outside it: the disc's identity, the local cache of
// what MusicBrainz said of it, and the lookup on the MusicBrainz web service.
//
// All of it happens on one thread of its own, never on the request path: a
// load or a verb only wakes it, and `mscdex status` answers at once from what
// it knows so far ("looking up" meanwhile). The thread asks the web service
// at most once a second, gives each request 5 seconds, and never retries by
// itself: a failed lookup is one line in the status, and play goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drive/disc_id.h"
#include "drive/disc_titles.h"
#include "platform/result.h"
#include "drive/engine.h"

namespace kesp::drive {

struct TitleSettings {
  bool lookup = false;  // look each new disc up by itself (off unless asked for)
  std::string musicBrainz = "https://musicbrainz.org";
  std::string coverArt = "https://coverartarchive.org";
  std::string cacheFolder;  // where ID.json files live; "" for no cache
  std::string userAgent;
};

// Where a setting's server may point: https always, http only where the URL
// was given explicitly (a mirror, a test). Fails with why not when `url` is
// not fit.
Result<void> CheckServerUrl(const std::string& url, bool explicitlyGiven);

class TitleService {
 public:
  // Starts the thread and takes the disc in the drive. The engine must
  // outlive the service.
  TitleService(DriveEngine& engine, TitleSettings settings);
  // Ends a request in flight and stops the thread.
  ~TitleService();

  TitleService(const TitleService&) = delete;
  TitleService& operator=(const TitleService&) = delete;

  enum class State {
    kNoDisc,
    kNotLookedUp,  // lookup is off and the cache knows nothing
    kLookingUp,
    kFound,        // `fromCache` says whence
    kNotFound,
    kFailed,       // `problem` says why
  };

  struct View {
    DiscIds ids;
    State state = State::kNoDisc;
    bool fromCache = false;
    std::string problem;
    std::string cacheNote;  // one line about a cache file that was ignored, "" for none
    std::vector<std::string> others;
  };
  View Current() const;

  // `mscdex lookup`: asks the web service for the disc in the drive, unless
  // the cache already has it (`refresh` asks all the same). Returns the line
  // to answer; `ok` false when nothing was started.
  std::string RequestLookup(bool refresh, bool& ok);

  // One line for the view's state, for `mscdex status`.
  static std::string Describe(const View& view);

 private:
  void Loop();
  void TakeDisc(const std::shared_ptr<const DiscSource>& disc, uint64_t serial);
  void LookUp(const std::shared_ptr<const DiscSource>& disc, const DiscIds& ids, uint64_t serial);
  // Waits out the one second between two requests; false when the service ends meanwhile.
  bool WaitForTurn();
  void Apply(const std::shared_ptr<const DiscSource>& disc, const FoundTitles& titles, const std::string& coverFile);
  void SetView(uint64_t serial, const View& view);

  DriveEngine& engine_;
  const TitleSettings settings_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  bool quit_ = false;
  bool discChanged_ = true;  // the disc in the drive is yet to be taken
  bool lookupWanted_ = false;
  uint64_t serial_ = 0;      // counts the discs taken, so a late result for an old one is dropped
  View view_;
  std::chrono::steady_clock::time_point lastRequest_{};
  bool requested_ = false;   // any request made yet

  std::atomic<bool> abort_{false};  // read by a transfer in flight: the service ends
  std::thread thread_;
};

}  // namespace kesp::drive
