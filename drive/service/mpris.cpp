#include "drive/service/mpris.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sdbus-c++/sdbus-c++.h>
#include <thread>
#include <vector>

#include "drive/service/media_transport.h"
#include "drive/service/raise_panel.h"

namespace kesp::drive {

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// A jump of the position by more than this against the time that passed is a
// seek (the panel's slider, say), which the desktop learns through Seeked.
constexpr int64_t kSeekToleranceUs = 1'000'000;

using Metadata = std::map<std::string, sdbus::Variant>;

const char* StatusName(PlayState state) {
  switch (state) {
    case PlayState::kPlaying: return "Playing";
    case PlayState::kPaused: return "Paused";
    case PlayState::kStopped: break;
  }
  return "Stopped";
}

int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

Metadata MakeMetadata(const TrackView& v) {
  Metadata m;
  if (v.track == 0) {
    m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(kNoTrack));
    return m;
  }
  m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(TrackId(v.track)));
  m["mpris:length"] = sdbus::Variant(v.lengthUs);
  m["xesam:trackNumber"] = sdbus::Variant(int32_t{v.track});
  m["xesam:title"] = sdbus::Variant(v.title);
  if (!v.album.empty()) m["xesam:album"] = sdbus::Variant(v.album);
  if (!v.artist.empty()) m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{v.artist});
  if (!v.artUrl.empty()) m["mpris:artUrl"] = sdbus::Variant(v.artUrl);
  return m;
}

class MprisBus final : public MprisService {
 public:
  MprisBus(DriveEngine& engine, std::unique_ptr<sdbus::IConnection> connection, std::string name,
           int wakeFd)
      : engine_(engine), connection_(std::move(connection)), name_(std::move(name)), wakeFd_(wakeFd) {
    object_ = sdbus::createObject(*connection_, kObjectPath);
    RegisterRoot();
    RegisterPlayer();
    object_->finishRegistration();
    last_ = ViewTrack(engine_);
    lastAtUs_ = MonotonicUs();
    // Every change of play state or disc, from whichever thread, wakes the
    // bus thread through the eventfd; a write only adds to its counter.
    engine_.SetChangeListener([fd = wakeFd_] {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof(one));
    });
    thread_ = std::thread([this] { Loop(); });
    // Named so that a look at the process's threads (top -H, /proc) finds it.
    pthread_setname_np(thread_.native_handle(), "mscdex-mpris");
  }

  ~MprisBus() override {
    engine_.SetChangeListener(nullptr);
    quit_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof(one));
    thread_.join();
    object_.reset();
    connection_.reset();
    close(wakeFd_);
  }

  const std::string& BusName() const override { return name_; }

 private:
  void RegisterRoot() {
    // The open panel to the front, or a panel opened on what plays.
    object_->registerMethod("Raise").onInterface(kRootInterface).implementedAs([] {
      if (const Result<RaiseOutcome> raised = RaisePanel(); !raised)
        throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "mscdex: " + raised.error());
    });
    object_->registerMethod("Quit").onInterface(kRootInterface).implementedAs([] {});
    object_->registerProperty("CanQuit").onInterface(kRootInterface).withGetter([] { return false; });
    object_->registerProperty("CanRaise").onInterface(kRootInterface).withGetter([] { return true; });
    object_->registerProperty("HasTrackList").onInterface(kRootInterface).withGetter([] { return false; });
    object_->registerProperty("Identity").onInterface(kRootInterface).withGetter([] {
      return std::string("KESP");
    });
    object_->registerProperty("DesktopEntry").onInterface(kRootInterface).withGetter([] {
      return std::string("kesp");
    });
    object_->registerProperty("SupportedUriSchemes").onInterface(kRootInterface).withGetter([] {
      return std::vector<std::string>{};
    });
    object_->registerProperty("SupportedMimeTypes").onInterface(kRootInterface).withGetter([] {
      return std::vector<std::string>{};
    });
  }

  void RegisterPlayer() {
    object_->registerMethod("Play").onInterface(kPlayerInterface).implementedAs([this] { TransportPlay(engine_); });
    object_->registerMethod("Pause").onInterface(kPlayerInterface).implementedAs([this] { TransportPause(engine_); });
    object_->registerMethod("PlayPause").onInterface(kPlayerInterface).implementedAs([this] { TransportPlayPause(engine_); });
    object_->registerMethod("Stop").onInterface(kPlayerInterface).implementedAs([this] { TransportStop(engine_); });
    object_->registerMethod("Next").onInterface(kPlayerInterface).implementedAs([this] { TransportNext(engine_); });
    object_->registerMethod("Previous").onInterface(kPlayerInterface).implementedAs([this] { TransportPrevious(engine_); });
    object_->registerMethod("Seek").onInterface(kPlayerInterface).withInputParamNames("Offset").implementedAs([this](int64_t offset) {
      TransportSeek(engine_, offset);
      AnnounceSeek();
    });
    object_->registerMethod("SetPosition").onInterface(kPlayerInterface)
        .withInputParamNames("TrackId", "Position")
        .implementedAs([this](const sdbus::ObjectPath& track, int64_t position) {
          // Only a track id handed out names a track; anything else is
          // ignored, as MPRIS2 asks.
          const uint8_t number = TrackOfId(track);
          if (number != 0 && TransportSetPosition(engine_, number, position))
            AnnounceSeek();
        });
    object_->registerMethod("OpenUri").onInterface(kPlayerInterface).withInputParamNames("Uri").implementedAs([](const std::string&) {
      throw sdbus::Error("org.freedesktop.DBus.Error.NotSupported",
                         "the drive plays the disc that is in it");
    });
    object_->registerSignal("Seeked").onInterface(kPlayerInterface).withParameters<int64_t>("Position");

    object_->registerProperty("PlaybackStatus").onInterface(kPlayerInterface).withGetter([this] { return std::string(StatusName(engine_.Status().state)); });
    object_->registerProperty("Metadata").onInterface(kPlayerInterface).withGetter([this] { return MakeMetadata(ViewTrack(engine_)); });
    // The position moves with the music; MPRIS2 says clients count it on from
    // the rate, and Seeked tells them of jumps.
    object_->registerProperty("Position").onInterface(kPlayerInterface)
        .withGetter([this] { return ViewTrack(engine_).positionUs; })
        .withUpdateBehavior(sdbus::Flags::EMITS_NO_SIGNAL);
    object_->registerProperty("Rate").onInterface(kPlayerInterface).withGetter([] { return 1.0; });
    object_->registerProperty("MinimumRate").onInterface(kPlayerInterface).withGetter([] { return 1.0; });
    object_->registerProperty("MaximumRate").onInterface(kPlayerInterface).withGetter([] { return 1.0; });
    // The drive's gain: writable by the desktop's volume controls; a value
    // above 1.0 would clip, so it is taken as 1.0, and one below 0 as 0.
    object_->registerProperty("Volume").onInterface(kPlayerInterface)
        .withGetter([this] { return engine_.Volume(); })
        .withSetter([this](const double& volume) { engine_.SetVolume(volume); });
    const auto discIn = [this] { return engine_.Status().discIn; };
    for (const char* name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"})
      object_->registerProperty(name).onInterface(kPlayerInterface).withGetter(discIn);
    object_->registerProperty("CanControl").onInterface(kPlayerInterface).withGetter([] { return true; }).withUpdateBehavior(sdbus::Flags::CONST_PROPERTY_VALUE);
  }

  // After the service's own seek: Seeked with the new position, which is
  // also the new base of the jump check, so that the change notice that
  // follows does not announce it twice.
  void AnnounceSeek() {
    last_ = ViewTrack(engine_);
    lastAtUs_ = MonotonicUs();
    object_->emitSignal("Seeked").onInterface(kPlayerInterface).withArguments(last_.positionUs);
  }

  // Tells the desktop what changed since it was last told.
  void Publish() {
    const TrackView now = ViewTrack(engine_);
    const int64_t atUs = MonotonicUs();
    std::vector<std::string> changed;
    if (now.state != last_.state) changed.push_back("PlaybackStatus");
    if (now.track != last_.track || now.lengthUs != last_.lengthUs || now.title != last_.title ||
        now.album != last_.album || now.artist != last_.artist || now.artUrl != last_.artUrl)
      changed.push_back("Metadata");
    if (const double volume = engine_.Volume(); volume != lastVolume_) {
      changed.push_back("Volume");
      lastVolume_ = volume;
    }
    if (now.discIn != last_.discIn)
      for (const char* name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"})
        changed.push_back(name);
    const bool jumped = now.state == PlayState::kPlaying && last_.state == PlayState::kPlaying &&
                        now.track == last_.track &&
                        std::abs(now.positionUs - (last_.positionUs + atUs - lastAtUs_)) > kSeekToleranceUs;
    last_ = now;
    lastAtUs_ = atUs;
    if (!changed.empty()) object_->emitPropertiesChangedSignal(kPlayerInterface, changed);
    if (jumped) object_->emitSignal("Seeked").onInterface(kPlayerInterface).withArguments(now.positionUs);
  }

  // Milliseconds until the bus thread must look again by itself: never while
  // the drive is idle, else just after the current track ends, when the
  // metadata changes without any request.
  int TrackEndTimeoutMs() const {
    if (last_.state != PlayState::kPlaying || last_.track == 0) return -1;
    const int64_t remainingUs = last_.lengthUs - last_.positionUs - (MonotonicUs() - lastAtUs_);
    return static_cast<int>(std::clamp<int64_t>(remainingUs / 1000 + 100, 1000, 600'000));
  }

  void Loop() {
    try {
      while (!quit_) {
        while (connection_->processPendingRequest()) {
        }
        const sdbus::IConnection::PollData bus = connection_->getEventLoopPollData();
        int timeout = TrackEndTimeoutMs();
        if (bus.timeout_usec != UINT64_MAX) {
          const int64_t busMs = (static_cast<int64_t>(bus.timeout_usec) - MonotonicUs() + 999) / 1000;
          const int clamped = static_cast<int>(std::clamp<int64_t>(busMs, 0, 600'000));
          timeout = timeout < 0 ? clamped : std::min(timeout, clamped);
        }
        pollfd fds[2] = {{bus.fd, bus.events, 0}, {wakeFd_, POLLIN, 0}};
        const int n = poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
          uint64_t count = 0;
          [[maybe_unused]] const ssize_t r = read(wakeFd_, &count, sizeof(count));
          if (quit_) return;
          Publish();
        } else if (n == 0) {
          Publish();
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) return;  // the bus went away
      }
    } catch (const sdbus::Error&) {
      // The bus failed under us; the drive and its socket go on without it.
    }
  }

  DriveEngine& engine_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  const std::string name_;
  const int wakeFd_;
  std::atomic<bool> quit_{false};
  // What the desktop was last told, and when (CLOCK_MONOTONIC µs); used on
  // the bus thread only.
  TrackView last_;
  int64_t lastAtUs_ = 0;
  double lastVolume_ = 1.0;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<MprisService>> MprisService::Start(DriveEngine& engine) {
  std::unique_ptr<sdbus::IConnection> connection;
  try {
    connection = sdbus::createSessionBusConnection();
  } catch (const sdbus::Error& e) {
    return Failure{"mscdex: no session bus, so no media keys (" + e.getMessage() + ")"};
  }
  std::string name = kBusName;
  try {
    connection->requestName(name);
  } catch (const sdbus::Error&) {
    name = std::string(kBusName) + ".instance" + std::to_string(getpid());
    try {
      connection->requestName(name);
    } catch (const sdbus::Error& e) {
      return Failure{"mscdex: cannot claim a name on the session bus (" + e.getMessage() + "), so no media keys"};
    }
  }
  const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    return Failure{"mscdex: cannot make an event descriptor, so no media keys"};
  }
  try {
    return std::make_unique<MprisBus>(engine, std::move(connection), std::move(name), wakeFd);
  } catch (const sdbus::Error& e) {
    close(wakeFd);
    return Failure{"mscdex: cannot offer the media controls (" + e.getMessage() + ")"};
  }
}

}  // namespace kesp::drive
