// What the desktop's media controls do to the drive, apart from the bus that
// carries them: the transport actions of a CD player (next, previous, seek)
// built from the engine's own play, stop and resume, and the view of the
// current track that the desktop shows.
#pragma once

#include <cstdint>
#include <string>

#include "drive/engine.h"

namespace kesp::drive {

// The current track as the desktop shows it. Track 0: no disc (or no track).
struct TrackView {
  PlayState state = PlayState::kStopped;
  bool discIn = false;
  uint8_t track = 0;
  int64_t lengthUs = 0;    // the track's own audio, to the next track's start or the lead-out
  int64_t positionUs = 0;  // into the track; 0 in its pregap
  std::string title;       // the disc's texts, else "Track N"
  std::string album;       // empty when the disc says nothing
  std::string artist;      // the track's performer, else the album's, else empty
  std::string artUrl;      // file:// URL of the album's cover picture, empty when none
};

// A file:// URL for absolute path `path`, every byte outside the unreserved
// set and '/' percent-encoded.
std::string FileUrl(const std::string& path);

TrackView ViewTrack(const DriveEngine& engine);

// The actions, each a no-op without a disc. Play starts a stopped drive at
// the track under the head (from the first track once the disc has been
// played to its end) and resumes a paused one. Stop drops the resume point.
void TransportPlay(DriveEngine& engine);
void TransportPause(DriveEngine& engine);
void TransportPlayPause(DriveEngine& engine);
void TransportStop(DriveEngine& engine);
// Next and Previous keep the play state (a paused drive stays paused at the
// new track). Next past the last audio track stops the drive; Previous on the
// first track goes back to its start.
void TransportNext(DriveEngine& engine);
void TransportPrevious(DriveEngine& engine);
// Moves by `offsetUs` within the current track: before its start is its
// start, past its end is the next track. No effect while stopped.
void TransportSeek(DriveEngine& engine, int64_t offsetUs);
// Moves to `positionUs` into track `track`, only when that is the current
// track and the position lies inside it. Returns whether it moved.
[[nodiscard]] bool TransportSetPosition(DriveEngine& engine, uint8_t track, int64_t positionUs);

// The object path the desktop knows track `track` by ("/kesp/track/7").
std::string TrackId(uint8_t track);
// The track a path handed out by TrackId names, or 0 for any other path: only
// the very string handed out counts ("/kesp/track/07" was never one).
uint8_t TrackOfId(const std::string& id);

}  // namespace kesp::drive
