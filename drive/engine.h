// The drive itself: MSCDEX's three INT 2Fh services and the CD-ROM driver
// behind them, with a play engine that turns the disc's frames into PCM.
//
// The engine is passive. An audio output pulls PCM from it, and the play
// position moves by exactly what was pulled, so the Q-channel always reports
// the audio that was really played. Requests come from the service's socket
// thread (or, in process, from the CD layer directly) while the audio output
// pulls from its own thread; the state is kept behind one mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "drive/disc.h"
#include "platform/device_request.h"
#include "platform/multiplex.h"
#include "platform/result.h"
#include "platform/wire/control_blocks.h"

namespace kesp::wire {
class DrivePageWriter;  // platform/wire/drive_page.h
}  // namespace kesp::wire

namespace kesp::drive {

enum class PlayState { kStopped, kPlaying, kPaused };

// A physical drive behind the engine, where the disc is in one: its tray
// moves when the drive is told to eject or to close, and it says what it is
// doing while no disc is in (waiting for a drive, tray open).
class PhysicalDrive {
 public:
  virtual ~PhysicalDrive() = default;
  // Each moves the real tray and, on success, brings the engine in line. A
  // drive that refuses fails with its reason and changes nothing.
  virtual Result<void> OpenTray() = 0;
  virtual Result<void> CloseTray() = 0;
  // One phrase for `mscdex status` ("drive /dev/sr0 at 4×, tray open").
  // Called under the engine's lock: it must not call the engine.
  virtual std::string Note() const = 0;
};

// A snapshot for `mscdex status` and tests.
struct EngineStatus {
  bool discIn = false;
  std::string disc;            // DiscSource::Describe(), empty with no disc
  PlayState state = PlayState::kStopped;
  uint8_t track = 0;           // track under the head (binary, not BCD)
  uint8_t index = 0;           // 0 in a pregap, else 1
  uint32_t trackFrames = 0;    // running time in the track, frames (counts down in a pregap)
  uint32_t absoluteFrame = 0;  // frame under the head, counted from 00:00:00
  uint32_t playEnd = 0;        // end of the requested range (exclusive), 0 when none
  size_t tracks = 0;           // tracks on the disc, 0 with no disc
  uint32_t leadOut = 0;        // absolute frame of the lead-out, 0 with no disc
  // The album's and tracks' titles: the disc's own texts (a sheet's, the
  // CD-Text) first, and where they say nothing, what was found for the disc
  // elsewhere (see SetFoundTitles).
  DiscText text;
  std::string coverArt;        // absolute path of the album's front cover picture, empty when none
  // Times the play went silent because the drive had not read on in time
  // (the drive's spin-up before the first frame of a play is not counted),
  // and the sample pairs of silence they took, since the disc went in.
  uint64_t gaps = 0;
  uint64_t gapPairs = 0;
  std::vector<DiscSource::TrackDamage> damage;  // sectors the drive could not read cleanly
  std::string drive;           // PhysicalDrive::Note(), empty with no drive attached
  std::string outputEnded;     // why the audio output gave up ("disk full"), empty while it works
};

class DriveEngine {
 public:
  // Drive letter 3 is D:, the first letter a CD-ROM drive usually gets.
  static constexpr uint16_t kDefaultDriveLetter = 3;

  // `disc` may be null: the drive then starts with its tray open.
  explicit DriveEngine(std::unique_ptr<DiscSource> disc,
                       uint16_t driveLetter = kDefaultDriveLetter);

  // One INT 2Fh call, with the layout of kesp::Multiplex::Interrupt2F. Never
  // trusts the request: everything is checked against the spans first.
  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer);

  // Fills `pairs` stereo sample pairs (2 × pairs values) of 16-bit PCM at
  // 44.1 kHz and moves the play position by what it played. Returns how many
  // of the pairs, from the start of `out`, the drive played; the rest is
  // silence (not playing, paused, or the range ended). A drive that has not
  // read the next frame in time plays silence that counts as played (the
  // drive plays on; its head waits for the frame). Meant for one puller at
  // a time: the audio output thread, or a test or virtual clock.
  size_t Pull(int16_t* out, size_t pairs);

  // Plays `pairs` sample pairs into nowhere: the virtual clock of in-process
  // use. Returns the pairs that came from the disc.
  uint64_t Advance(uint64_t pairs);

  // Blocks until audio is playing or Wake() is called. For outputs that have
  // nothing to do while the drive is idle and must not spin.
  void WaitUntilPlaying(const std::atomic<bool>& quit);
  void Wake();

  // Opens the tray: the disc is gone, play stops, requests answer "drive not
  // ready" until a disc is loaded.
  void Eject();
  // Closes the tray on `disc` (which must not be null). Play state resets and
  // the next media-changed query reports "changed".
  void Load(std::unique_ptr<DiscSource> disc);

  // The service's own transport (the desktop's media keys): the effects of
  // PLAY AUDIO from absolute frame `start` for `frames` frames, STOP AUDIO and
  // RESUME AUDIO, with the same checks. Each returns 0 or a status word with
  // kStatusError set (platform/device_request.h). Play `as` kPaused sets the range up paused at its start
  // (RESUME AUDIO plays it), `as` kStopped only moves the head there; both in
  // one step, so that not a sample of the range is heard.
  [[nodiscard]] uint16_t Play(uint32_t start, uint32_t frames, PlayState as = PlayState::kPlaying);
  [[nodiscard]] uint16_t Stop();
  [[nodiscard]] uint16_t Resume();

  // Called after every change of play state or disc, by whichever thread made
  // it (a request, a verb, the audio thread at the end of a range) while it
  // holds the engine's lock: it must return at once and must not call the
  // engine. Null for none.
  void SetChangeListener(std::function<void()> listener);

  // The physical drive the discs come from, null for none (images, the
  // demo disc).
  void Attach(std::shared_ptr<PhysicalDrive> drive);
  std::shared_ptr<PhysicalDrive> Attached() const;

  // Titles found for `disc` outside it (a cache, a web service), with the
  // path of a cover picture ("" for none). They fill in what the disc's own
  // texts leave empty and count until the disc leaves the drive; titles for a
  // disc that is no longer in the drive are dropped. Tells the change
  // listener, without moving the play position.
  void SetFoundTitles(const DiscSource* disc, DiscText found, std::string coverArt);

  // Called after every load and eject, like the change listener (under the
  // engine's lock: it must return at once and must not call the engine).
  // Null for none.
  void SetDiscListener(std::function<void()> listener);

  // The audio output that has stopped writing for good (a full disk, a file
  // size limit) says why here, so that `mscdex status` can tell whoever asks
  // later; the drive plays on regardless.
  void SetOutputEnded(std::string why);

  // The drive-state page the service shares with its clients (null: none).
  // The engine rewrites it on every change of state and, while playing,
  // after every Pull, with the time at which the pulled audio will have been
  // played; `page` must outlive the engine's use of it (until SetPage(null)).
  void SetPage(wire::DrivePageWriter* page);

  // The gain of everything the drive plays, 0.0 (silent) to 1.0 (the disc as
  // it is), applied as the audio is pulled: it never raises a sample, so
  // nothing clips. Values outside are taken as the nearest end. It stays
  // through track and disc changes, for as long as the engine lives. Tells
  // the change listener, without moving the play position.
  void SetVolume(double volume);
  double Volume() const;

  EngineStatus Status() const;
  // The disc in the drive, null with the tray open. Its table of contents and
  // texts stay valid while the pointer is held, even after an eject.
  std::shared_ptr<const DiscSource> Disc() const;
  uint16_t DriveLetter() const { return driveLetter_; }

 private:
  uint16_t HandleRequest(std::span<uint8_t> memory, std::span<uint8_t> transfer);
  uint16_t IoctlInput(std::span<const uint8_t> request, std::span<uint8_t> transfer);
  uint16_t PlayAudio(std::span<const uint8_t> request);
  uint16_t StopAudio();
  uint16_t ResumeAudio();
  uint16_t PlayFrames(uint64_t start, uint32_t count, PlayState as);
  void Changed();  // counts a change, rewrites the page and tells the listener
  // Rewrites the page, if any, with the head heard at `heardAt`
  // (CLOCK_MONOTONIC nanoseconds).
  void PublishPage(int64_t heardAt);
  // The drive as its control blocks are filled from it (the table borrowed
  // from `table_`).
  wire::ControlBlockState BlockState() const;
  // Takes the disc's table into `table_`, after every change of disc.
  void ReadTable();
  wire::TrackPosition Locate(uint32_t frame) const;
  uint32_t TrackStartFrame() const;
  void ResetPlay();
  // Turns frames of data tracks in [frame, frame + count) into silence:
  // the drive never plays data as audio.
  void SilenceDataTracks(const Toc& toc, uint32_t frame, uint32_t count, int16_t* pcm) const;

  const uint16_t driveLetter_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable playing_;
  std::shared_ptr<DiscSource> disc_;  // null: tray open
  // The disc's table of contents as the control blocks and the page read
  // it, taken once a disc: empty with the tray open.
  std::vector<wire::PageTrack> table_;
  bool mediaChanged_ = false;         // reported once by the next media-changed query
  PlayState state_ = PlayState::kStopped;
  uint32_t head_ = 0;       // frame under the head; while playing, the next to play
  uint32_t headPair_ = 0;   // sample pairs of `head_` already played (0..587)
  uint32_t playStart_ = 0;  // start of the last PLAY AUDIO range
  uint32_t playEnd_ = 0;    // end (exclusive) of the range being played or resumable
  bool haveRange_ = false;  // false after a full stop or a disc change
  bool playedSincePlay_ = false;  // a frame of the current play has been heard
  bool inGap_ = false;            // the last pull found the drive behind
  uint64_t gaps_ = 0;
  uint64_t gapPairs_ = 0;
  // Counts every change of play state and disc, so that a Pull that read the
  // disc without the lock can tell that its frames are stale.
  uint64_t generation_ = 0;
  std::function<void()> listener_;
  std::shared_ptr<PhysicalDrive> drive_;
  std::function<void()> discListener_;
  wire::DrivePageWriter* page_ = nullptr;
  int64_t pageHeardAt_ = 0;  // the time base last written to the page
  DiscText found_;          // SetFoundTitles' texts for the disc in the drive
  std::string coverArt_;
  std::string outputEnded_;

  // The volume as a gain of 0 to 65536 (1.0), read by the puller without
  // the lock.
  std::atomic<uint32_t> gain_{65536};
  std::atomic<double> volume_{1.0};  // as set, for those who read it back

  std::mutex pullMutex_;         // one puller at a time
  std::vector<int16_t> scratch_; // frames read by Pull, outside mutex_
  // Which frames `scratch_` holds: [cachedFrame_, cachedFrame_ + cachedFrames_)
  // of `cachedDisc_`, whose frames never change. Weak, so an ejected disc
  // closes at once. Used by the puller only.
  std::weak_ptr<DiscSource> cachedDisc_;
  uint32_t cachedFrame_ = 0;
  uint32_t cachedFrames_ = 0;
};

}  // namespace kesp::drive
