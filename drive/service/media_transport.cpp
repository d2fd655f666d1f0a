#include "drive/service/media_transport.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/printable_text.h"

namespace kesp::drive {

namespace {

// The entry of track `number` in the table, or null.
const TocTrack* FindTrack(const Toc& toc, unsigned number) {
  for (const TocTrack& t : toc.tracks)
    if (t.number == number) return &t;
  return nullptr;
}

// The first audio track numbered `number` or above, or null.
const TocTrack* AudioFrom(const Toc& toc, unsigned number) {
  for (const TocTrack& t : toc.tracks)
    if (t.number >= number && t.audio) return &t;
  return nullptr;
}

// The last audio track numbered below `number`, or null.
const TocTrack* AudioBefore(const Toc& toc, unsigned number) {
  const TocTrack* found = nullptr;
  for (const TocTrack& t : toc.tracks)
    if (t.number < number && t.audio) found = &t;
  return found;
}

// Frames of a track's own audio: to the next track's start or the lead-out.
uint32_t TrackLength(const Toc& toc, const TocTrack& track) {
  const TocTrack* next = FindTrack(toc, track.number + 1u);
  const uint32_t end = next ? next->start : toc.leadOut;
  return end > track.start ? end - track.start : 0;
}

// Puts the head on `frame` in play state `state`, with the range running to
// the lead-out, as a player that plays the rest of the disc.
//
// The desktop's controls have no answer to give: an action the engine
// refuses (the tray opened in between) leaves the drive as it is, and the
// properties the desktop reads next show just that. So the engine's status
// words are let go here and below.
void MoveTo(DriveEngine& engine, const Toc& toc, uint32_t frame, PlayState state) {
  (void)engine.Play(frame, toc.leadOut - frame, state);
}

struct Current {
  std::shared_ptr<const DiscSource> disc;
  EngineStatus status;
  const TocTrack* track = nullptr;  // under the head, null without a disc
};

Current Read(const DriveEngine& engine) {
  Current c;
  c.disc = engine.Disc();
  c.status = engine.Status();
  if (c.disc && c.status.discIn) c.track = FindTrack(c.disc->GetToc(), c.status.track);
  return c;
}

// Position into the current track in frames: 0 in its pregap.
uint32_t FramesIn(const Current& c) { return c.status.index == 1 ? c.status.trackFrames : 0; }

}  // namespace

TrackView ViewTrack(const DriveEngine& engine) {
  const Current c = Read(engine);
  TrackView v;
  v.state = c.status.state;
  v.discIn = c.status.discIn;
  if (!c.track) return v;
  const Toc& toc = c.disc->GetToc();
  v.track = c.track->number;
  v.lengthUs = int64_t{TrackLength(toc, *c.track)} * 1'000'000 / kFramesPerSecond;
  v.positionUs = int64_t{FramesIn(c)} * 1'000'000 / kFramesPerSecond;
  // The engine's texts: the disc's own, filled in with what was found for it.
  const DiscText& text = c.status.text;
  const DiscText::Track* own = v.track < text.tracks.size() ? &text.tracks[v.track] : nullptr;
  // The disc's texts come from outside (a sheet, CD-Text); the desktop shows
  // them in notifications and panels, so they are cleaned on the way out.
  v.title = own && !own->title.empty() ? PrintableText(own->title) : "Track " + std::to_string(v.track);
  v.album = PrintableText(text.title);
  v.artist = PrintableText(own && !own->performer.empty() ? own->performer : text.performer);
  if (!c.status.coverArt.empty()) v.artUrl = FileUrl(c.status.coverArt);
  return v;
}

std::string FileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

void TransportPlay(DriveEngine& engine) {
  const Current c = Read(engine);
  if (!c.track) return;
  if (c.status.state == PlayState::kPaused) {
    (void)engine.Resume();
    return;
  }
  if (c.status.state == PlayState::kPlaying) return;
  const Toc& toc = c.disc->GetToc();
  const bool atEnd = c.status.absoluteFrame + 1 >= toc.leadOut;
  const TocTrack* from = AudioFrom(toc, atEnd ? toc.first : c.track->number);
  if (!from) from = AudioFrom(toc, toc.first);
  if (from) MoveTo(engine, toc, from->start, PlayState::kPlaying);
}

void TransportPause(DriveEngine& engine) {
  if (engine.Status().state == PlayState::kPlaying) (void)engine.Stop();
}

void TransportPlayPause(DriveEngine& engine) {
  if (engine.Status().state == PlayState::kPlaying)
    (void)engine.Stop();
  else
    TransportPlay(engine);
}

void TransportStop(DriveEngine& engine) {
  // The first stop of a playing drive pauses it; the second drops the resume point.
  if (engine.Status().state == PlayState::kPlaying) (void)engine.Stop();
  if (engine.Status().state == PlayState::kPaused) (void)engine.Stop();
}

void TransportNext(DriveEngine& engine) {
  const Current c = Read(engine);
  if (!c.track) return;
  const Toc& toc = c.disc->GetToc();
  if (const TocTrack* next = AudioFrom(toc, c.track->number + 1u))
    MoveTo(engine, toc, next->start, c.status.state);
  else
    TransportStop(engine);
}

void TransportPrevious(DriveEngine& engine) {
  const Current c = Read(engine);
  if (!c.track) return;
  const Toc& toc = c.disc->GetToc();
  const TocTrack* to = AudioBefore(toc, c.track->number);
  if (!to) to = AudioFrom(toc, c.track->number);
  if (to) MoveTo(engine, toc, to->start, c.status.state);
}

void TransportSeek(DriveEngine& engine, int64_t offsetUs) {
  const Current c = Read(engine);
  if (!c.track || c.status.state == PlayState::kStopped) return;
  const Toc& toc = c.disc->GetToc();
  const int64_t length = TrackLength(toc, *c.track);
  // No disc lasts a day; a larger offset means the same as a day and cannot overflow.
  constexpr int64_t kDayUs = 86'400'000'000;
  const int64_t offset = std::clamp(offsetUs, -kDayUs, kDayUs);
  const int64_t at = int64_t{FramesIn(c)} + offset * kFramesPerSecond / 1'000'000;
  if (at >= length) {
    TransportNext(engine);
    return;
  }
  MoveTo(engine, toc, c.track->start + static_cast<uint32_t>(at < 0 ? 0 : at), c.status.state);
}

std::string TrackId(uint8_t track) { return "/kesp/track/" + std::to_string(track); }

uint8_t TrackOfId(const std::string& id) {
  for (int track = 1; track <= 99; ++track)
    if (id == TrackId(static_cast<uint8_t>(track))) return static_cast<uint8_t>(track);
  return 0;
}

bool TransportSetPosition(DriveEngine& engine, uint8_t track, int64_t positionUs) {
  const Current c = Read(engine);
  if (!c.track || c.track->number != track || !c.track->audio || positionUs < 0) return false;
  const Toc& toc = c.disc->GetToc();
  const int64_t length = TrackLength(toc, *c.track);
  if (positionUs >= length * 1'000'000 / kFramesPerSecond) return false;
  const int64_t at = positionUs * kFramesPerSecond / 1'000'000;
  MoveTo(engine, toc, c.track->start + static_cast<uint32_t>(at), c.status.state);
  return true;
}

}  // namespace kesp::drive
