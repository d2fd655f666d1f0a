#include "drive/service/control.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/wire/wire_socket.h"

namespace kesp::drive {

namespace {

// A verb may load a large image (a FLAC album decodes its header and seeks),
// so it gets more time than a device request.
constexpr std::chrono::milliseconds kVerbTimeout{10000};

std::string Msf(uint32_t frames) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02u:%02u:%02u", frames / kFramesPerMinute,
                (frames % kFramesPerMinute) / kFramesPerSecond, frames % kFramesPerSecond);
  return text;
}

// `"Title" by Performer`, either part left out when unknown, and the
// performer also when it is `sameAs` (the album's, said once already).
std::string TitleAndPerformer(const std::string& title, const std::string& performer,
                              const std::string& sameAs) {
  std::string text;
  if (!title.empty()) text = "\"" + title + "\"";
  if (!performer.empty() && performer != sameAs) text += (text.empty() ? "by " : " by ") + performer;
  return text;
}

// The service answers an unload before it ends; its end closes the
// connection. Waits for that, so "drive service ended" is said once it has,
// and a new service can be started at once. False when it has not ended
// within kVerbTimeout.
bool WaitForClose(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kVerbTimeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c[256];
    const ssize_t n = recv(fd, c, sizeof(c), 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
}

}  // namespace

std::string DriveName(uint16_t driveLetter) {
  if (driveLetter > 25) return "?:";
  return std::string(1, static_cast<char>('A' + driveLetter)) + ":";
}

bool ParseTrackList(const std::string& text, std::vector<double>& seconds, std::string& error) {
  seconds.clear();
  double total = 0;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    const double v = item.empty() ? 0 : std::strtod(item.c_str(), &end);
    if (item.empty() || *end != '\0' || !std::isfinite(v) || v * kFramesPerSecond < 1) {
      error = "bad track length \"" + item + "\" (seconds, e.g. --tracks 10,20,30)";
      return false;
    }
    seconds.push_back(v);
    total += v;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (seconds.size() > 99) {
    error = "a disc holds at most 99 tracks";
    return false;
  }
  if (total > 99 * 60) {
    error = "the tracks are longer than 99 minutes together";
    return false;
  }
  return true;
}

std::unique_ptr<DiscSource> LoadDisc(const std::string& argument, std::string& error) {
  if (argument == "demo") return MakeDemoDisc();
  if (argument.rfind("tracks:", 0) == 0) {
    std::vector<double> seconds;
    if (!ParseTrackList(argument.substr(7), seconds, error)) return nullptr;
    return MakeToneDisc(seconds);
  }
  if (argument.rfind("image:", 0) == 0) return LoadCueImage(argument.substr(6), error);
  if (argument.rfind("device:", 0) == 0) {
    // A CD drive is watched by the service for its discs, not loaded once.
    error = "a CD drive is loaded by the drive service itself";
    return nullptr;
  }
  error = "unknown disc \"" + argument + "\"";
  return nullptr;
}

std::string DescribeDrive(const EngineStatus& s, uint16_t driveLetter) {
  const std::string drive = DriveName(driveLetter);
  if (!s.discIn) return "no disc in drive " + drive + (s.drive.empty() ? ", tray open" : "; " + s.drive);
  std::string line = s.disc + " in drive " + drive + ", tray closed, ";
  switch (s.state) {
    case PlayState::kStopped: line += "stopped"; break;
    case PlayState::kPlaying: line += "playing"; break;
    case PlayState::kPaused: line += "paused"; break;
  }
  line += ", track " + std::to_string(s.track) + " index " + std::to_string(s.index) + " at " +
          Msf(s.trackFrames) + ", disc " + Msf(s.absoluteFrame) +
          " (MM:SS:FF, FF in frames of 1/75 s); " + std::to_string(s.tracks) +
          (s.tracks == 1 ? " track, " : " tracks, ") +
          Msf(s.leadOut > kLeadInFrames ? s.leadOut - kLeadInFrames : 0) + " long";
  const std::string album = TitleAndPerformer(s.text.title, s.text.performer, "");
  if (!album.empty()) line += "; " + album;
  if (s.track < s.text.tracks.size()) {
    const DiscText::Track& t = s.text.tracks[s.track];
    const std::string song = TitleAndPerformer(t.title, t.performer, s.text.performer);
    if (!song.empty()) line += "; track " + std::to_string(s.track) + " " + song;
  }
  if (!s.drive.empty()) line += "; " + s.drive;
  if (s.gaps > 0)
    line += "; " + std::to_string(s.gaps) + (s.gaps == 1 ? " gap" : " gaps") + " while the drive read (" +
            Msf(static_cast<uint32_t>(s.gapPairs / kSamplesPerFrame)) + " of silence)";
  for (const DiscSource::TrackDamage& d : s.damage) {
    if (d.concealed > 0)
      line += "; " + std::to_string(d.concealed) + (d.concealed == 1 ? " sector" : " sectors") +
              " concealed on track " + std::to_string(d.track);
    if (d.readErrors > 0)
      line += "; " + std::to_string(d.readErrors) + (d.readErrors == 1 ? " read error" : " read errors") +
              " on track " + std::to_string(d.track);
  }
  return line;
}

ControlOutcome HandleControl(DriveEngine& engine, const wire::ControlMessage& message,
                             const DiscLoader& loader) {
  ControlOutcome outcome;
  outcome.answer.ok = true;
  switch (message.verb) {
    case wire::Verb::kStatus:
      outcome.answer.text = "mscdex: " + DescribeDrive(engine.Status(), engine.DriveLetter());
      break;
    case wire::Verb::kEject:
      // A real drive's tray moves; one that refuses leaves everything as it
      // was and says why.
      if (const std::shared_ptr<PhysicalDrive> drive = engine.Attached()) {
        std::string error;
        if (!drive->OpenTray(error)) {
          outcome.answer.ok = false;
          outcome.answer.text = "mscdex: " + error;
          break;
        }
      } else {
        engine.Eject();
      }
      outcome.answer.text = "mscdex: tray open, no disc in drive " + DriveName(engine.DriveLetter());
      break;
    case wire::Verb::kLoad: {
      std::string error;
      std::unique_ptr<DiscSource> disc = loader(message.argument, error);
      outcome.answer = FinishLoad(engine, std::move(disc), error);
      break;
    }
    case wire::Verb::kUnload:
      outcome.quit = true;
      outcome.answer.text = "mscdex: drive service ended";
      break;
  }
  return outcome;
}

wire::ControlAnswer FinishLoad(DriveEngine& engine, std::unique_ptr<DiscSource> disc,
                               const std::string& error) {
  wire::ControlAnswer answer;
  if (!disc) {
    answer.text = "mscdex: " + (error.empty() ? "cannot load the disc" : error);
    return answer;
  }
  const std::string what = disc->Describe();
  engine.Load(std::move(disc));
  answer.ok = true;
  answer.text = "mscdex: " + what + " in drive " + DriveName(engine.DriveLetter());
  return answer;
}

int RunVerb(const std::string& socketPath, const wire::ControlMessage& message, std::ostream& out,
            std::ostream& err) {
  std::string error;
  bool refused = false;
  const int fd = wire::ConnectToService(socketPath, std::chrono::milliseconds(2000), error, &refused);
  if (fd < 0) {
    if (refused)
      err << "mscdex: no drive service is running on " << socketPath << "\n";
    else
      err << "mscdex: " << error << "\n";
    return 1;
  }
  wire::Frame answer;
  const std::vector<uint8_t> payload = wire::EncodeControl(message);
  const bool sent = wire::Exchange(fd, wire::FrameType::kControl, payload, answer, kVerbTimeout, error);
  wire::ControlAnswer reply;
  if (sent && answer.type == wire::FrameType::kProtocolError) {
    err << "mscdex: " << std::string(answer.payload.begin(), answer.payload.end()) << "\n";
    return 1;
  }
  if (!sent || answer.type != wire::FrameType::kControlAnswer ||
      !wire::DecodeControlAnswer(answer.payload, reply)) {
    close(fd);
    err << "mscdex: the drive service gave no answer" << (sent ? "" : " (" + error + ")") << "\n";
    return 1;
  }
  if (reply.ok && message.verb == wire::Verb::kUnload && !WaitForClose(fd)) {
    close(fd);
    err << "mscdex: the drive service answered but has not ended\n";
    return 1;
  }
  close(fd);
  (reply.ok ? out : err) << reply.text << "\n";
  return reply.ok ? 0 : 1;
}

}  // namespace kesp::drive
