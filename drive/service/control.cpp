#include "drive/service/control.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "drive/disc_id.h"
#include "platform/printable_text.h"
#include "platform/wire/wire_socket.h"

namespace kesp::drive {

namespace {

// A verb may load a large image (a FLAC album decodes its header and seeks),
// so it gets more time than a device request.
constexpr std::chrono::milliseconds kVerbTimeout{10000};
// How long a verb keeps asking a service that is busy.
constexpr std::chrono::milliseconds kBusyPatience{2000};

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

Result<std::unique_ptr<DiscSource>> LoadDisc(const std::string& argument) {
  Result<DiscName> name = ParseDiscName(argument);
  if (!name) return Failure{name.error()};
  // The service always has a disc to load; "none" is no load argument.
  if (name->kind == DiscKind::kNone) return Failure{"unknown disc \"" + argument + "\""};
  return MakeDisc(*name);
}

std::string DescribeDrive(const EngineStatus& s, uint16_t driveLetter, const TitleService::View* lookup) {
  const std::string drive = DriveName(driveLetter);
  // Said last, after what the drive itself is doing, which it goes on doing.
  const std::string output = s.outputEnded.empty() ? "" : "; output ended: " + s.outputEnded;
  if (!s.discIn) return "no disc in drive " + drive + (s.drive.empty() ? ", tray open" : "; " + s.drive) + output;
  std::string line = s.disc + " in drive " + drive + ", tray closed, ";
  switch (s.state) {
    case PlayState::kStopped: line += "stopped"; break;
    case PlayState::kPlaying: line += "playing"; break;
    case PlayState::kPaused: line += "paused"; break;
  }
  line += ", track " + std::to_string(s.track) + " index " + std::to_string(s.index) + " at " +
          FormatFrame(s.trackFrames) + ", disc " + FormatFrame(s.absoluteFrame) +
          " (MM:SS:FF, FF in frames of 1/75 s); " + std::to_string(s.tracks) +
          (s.tracks == 1 ? " track, " : " tracks, ") +
          FormatFrame(s.leadOut > kLeadInFrames ? s.leadOut - kLeadInFrames : 0) + " long";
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
            FormatFrame(static_cast<uint32_t>(s.gapPairs / kSamplesPerFrame)) + " of silence)";
  for (const DiscSource::TrackDamage& d : s.damage) {
    if (d.concealed > 0)
      line += "; " + std::to_string(d.concealed) + (d.concealed == 1 ? " sector" : " sectors") +
              " concealed on track " + std::to_string(d.track);
    if (d.readErrors > 0)
      line += "; " + std::to_string(d.readErrors) + (d.readErrors == 1 ? " read error" : " read errors") +
              " on track " + std::to_string(d.track);
  }
  if (lookup && lookup->state == TitleService::State::kLookingUp) line += "; looking up the titles";
  return line + output;
}

bool TitleLine(const EngineStatus& status, const std::shared_ptr<const DiscSource>& disc,
               const std::string& argument, std::string& line) {
  if (!status.discIn || !disc) {
    line = "mscdex: no disc in the drive";
    return false;
  }
  const Toc& toc = disc->GetToc();
  const DiscText& text = status.text;
  if (argument.empty()) {
    line = "album\t" + std::to_string(toc.first) + "\t" + std::to_string(toc.last) + "\t" +
           FormatFrame(toc.leadOut > kLeadInFrames ? toc.leadOut - kLeadInFrames : 0) + "\t" + text.title + "\t" +
           text.performer;
    return true;
  }
  char* end = nullptr;
  const long n = std::strtol(argument.c_str(), &end, 10);
  for (size_t i = 0; *end == '\0' && !argument.empty() && i < toc.tracks.size(); ++i) {
    const TocTrack& t = toc.tracks[i];
    if (t.number != n) continue;
    const uint32_t next = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].pregap : toc.leadOut;
    const DiscText::Track own = t.number < text.tracks.size() ? text.tracks[t.number] : DiscText::Track{};
    line = "track\t" + std::to_string(t.number) + "\t" + FormatFrame(t.start) + "\t" +
           FormatFrame(next > t.start ? next - t.start : 0) + "\t" + own.title + "\t" + own.performer;
    return true;
  }
  line = "mscdex: the disc has no track \"" + argument + "\"";
  return false;
}

ControlOutcome HandleControl(DriveEngine& engine, const wire::ControlMessage& message,
                             const DiscLoader& loader, TitleService* titles) {
  ControlOutcome outcome;
  outcome.answer.ok = true;
  const TitleService::View lookup = titles ? titles->Current() : TitleService::View{};
  switch (message.verb) {
    case wire::Verb::kStatus: {
      const EngineStatus status = engine.Status();
      std::string& text = outcome.answer.text;
      text = "mscdex: " + DescribeDrive(status, engine.DriveLetter(), &lookup);
      if (message.argument != "long" || !status.discIn) break;
      if (!lookup.ids.musicBrainz.empty())
        text += "\ndisc ID " + lookup.ids.musicBrainz + " (MusicBrainz), " + lookup.ids.freedb + " (freedb)";
      else if (titles)
        text += lookup.state == TitleService::State::kNoDisc ? "\ndisc ID not known yet"
                                                             : "\nno disc ID: the disc has no audio tracks";
      if (const std::string state = TitleService::Describe(lookup); !state.empty()) text += "\n" + state;
      if (!lookup.cacheNote.empty()) text += "\n" + lookup.cacheNote;
      if (!lookup.others.empty()) {
        text += "\nother releases with this disc:";
        for (const std::string& name : lookup.others) text += "\n  " + name;
      }
      break;
    }
    case wire::Verb::kId:
      if (!engine.Status().discIn) {
        outcome.answer = {false, "mscdex: no disc in the drive"};
      } else if (lookup.ids.musicBrainz.empty()) {
        // Straight from the table, for a disc the title thread has not
        // taken yet, or a service without one.
        const std::shared_ptr<const DiscSource> disc = engine.Disc();
        const DiscIds ids = disc ? IdentifyDisc(disc->GetToc()) : DiscIds{};
        if (ids.musicBrainz.empty())
          outcome.answer = {false, "mscdex: the disc has no audio tracks, so no disc ID"};
        else
          outcome.answer.text = ids.musicBrainz + " " + ids.freedb;
      } else {
        outcome.answer.text = lookup.ids.musicBrainz + " " + lookup.ids.freedb;
      }
      break;
    case wire::Verb::kLookup:
      if (!titles) {
        outcome.answer = {false, "mscdex: this drive service looks nothing up"};
        break;
      }
      outcome.answer.text = titles->RequestLookup(message.argument == "refresh", outcome.answer.ok);
      break;
    case wire::Verb::kTitle:
      outcome.answer.ok = TitleLine(engine.Status(), engine.Disc(), message.argument, outcome.answer.text);
      break;
    case wire::Verb::kEject:
      // A real drive's tray moves; one that refuses leaves everything as it
      // was and says why.
      if (const std::shared_ptr<PhysicalDrive> drive = engine.Attached()) {
        if (const Result<void> opened = drive->OpenTray(); !opened) {
          outcome.answer.ok = false;
          outcome.answer.text = "mscdex: " + opened.error();
          break;
        }
      } else {
        engine.Eject();
      }
      outcome.answer.text = "mscdex: tray open, no disc in drive " + DriveName(engine.DriveLetter());
      break;
    case wire::Verb::kLoad:
      outcome.answer = FinishLoad(engine, loader(message.argument));
      break;
    case wire::Verb::kVolume: {
      if (!message.argument.empty()) {
        char* end = nullptr;
        const long percent = std::strtol(message.argument.c_str(), &end, 10);
        if (*end != '\0' || message.argument.size() > 3 || percent < 0 || percent > 100 ||
            message.argument.find_first_not_of("0123456789") != std::string::npos) {
          outcome.answer = {false, "mscdex: the volume is a percentage from 0 to 100"};
          break;
        }
        engine.SetVolume(static_cast<double>(percent) / 100.0);
      }
      outcome.answer.text = "mscdex: volume " + std::to_string(std::lround(engine.Volume() * 100));
      break;
    }
    case wire::Verb::kUnload:
      outcome.quit = true;
      outcome.answer.text = "mscdex: drive service ended";
      break;
  }
  return outcome;
}

wire::ControlAnswer FinishLoad(DriveEngine& engine, Result<std::unique_ptr<DiscSource>> disc) {
  // Both lines quote names and lines of the sheet, which come from outside:
  // they are cleaned before they reach a terminal or the service's log.
  wire::ControlAnswer answer;
  if (!disc || !*disc) {
    const std::string why = disc ? "" : disc.error();
    answer.text = PrintableText("mscdex: " + (why.empty() ? "cannot load the disc" : why));
    return answer;
  }
  const std::string what = (*disc)->Describe();
  engine.Load(std::move(disc).value());
  answer.ok = true;
  answer.text = PrintableText("mscdex: " + what + " in drive " + DriveName(engine.DriveLetter()));
  return answer;
}

namespace {

// One verb and its answer on an open connection, or why no proper answer
// came.
Result<wire::ControlAnswer> Ask(int fd, const wire::ControlMessage& message) {
  wire::Frame answer;
  std::string error;
  const bool sent =
      wire::Exchange(fd, wire::FrameType::kControl, wire::EncodeControl(message), answer, kVerbTimeout, error);
  if (sent && answer.type == wire::FrameType::kProtocolError) {
    return Failure{std::string(answer.payload.begin(), answer.payload.end())};
  }
  wire::ControlAnswer reply;
  if (!sent || answer.type != wire::FrameType::kControlAnswer || !wire::DecodeControlAnswer(answer.payload, reply)) {
    return Failure{"the drive service gave no answer" + (sent ? "" : " (" + error + ")")};
  }
  return reply;
}

// `text` cleaned field by field and line by line: the tabs between the
// title verb's fields and the lines of a long status stay.
std::string PrintableFields(const std::string& text) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t cut = text.find_first_of("\t\n", at);
    out += PrintableText(text.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
    if (cut == std::string::npos) return out;
    out += text[cut];
    at = cut + 1;
  }
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

}  // namespace

int RunLongStatus(const std::string& socketPath, std::ostream& out, std::ostream& err) {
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
  const Result<wire::ControlAnswer> status = Ask(fd, {wire::Verb::kStatus, "long"});
  if (!status) {
    close(fd);
    err << "mscdex: " << PrintableText(status.error()) << "\n";
    return 1;
  }
  const wire::ControlAnswer& reply = *status;
  // Titles found for the disc come from outside: cleaned before they reach
  // the terminal, whatever the service did with them.
  (reply.ok ? out : err) << PrintableFields(reply.text) << "\n";
  if (!reply.ok) {
    close(fd);
    return 1;
  }
  const Result<wire::ControlAnswer> album = Ask(fd, {wire::Verb::kTitle, ""});
  if (!album || !album->ok) {
    close(fd);
    return 0;
  }
  const std::vector<std::string> head = SplitTabs(album->text);
  const int first = head.size() == 6 ? std::atoi(head[1].c_str()) : 0;
  const int last = head.size() == 6 ? std::atoi(head[2].c_str()) : -1;
  for (int n = first; n <= last; ++n) {
    const Result<wire::ControlAnswer> track = Ask(fd, {wire::Verb::kTitle, std::to_string(n)});
    if (!track) {
      close(fd);
      err << "mscdex: " << PrintableText(track.error()) << "\n";
      return 1;
    }
    // The disc was changed meanwhile: what was said stands, the rest is gone.
    if (!track->ok) break;
    const std::vector<std::string> f = SplitTabs(track->text);
    if (f.size() != 6) break;
    std::string line = "track " + f[1] + ", start " + f[2] + ", length " + f[3];
    const std::string song = TitleAndPerformer(f[4], f[5], head[5]);
    if (!song.empty()) line += ", " + song;
    out << PrintableText(line) << "\n";
  }
  close(fd);
  return 0;
}

int RunVerb(const std::string& socketPath, const wire::ControlMessage& message, std::ostream& out,
            std::ostream& err, std::span<const int> descriptors) {
  std::string error;
  wire::Frame answer;
  bool sent = false;
  int fd = -1;
  // A busy service has every connection in use with a call in flight, which
  // lasts microseconds: it is asked again, with growing pauses, for a while.
  const auto giveUp = std::chrono::steady_clock::now() + kBusyPatience;
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
    bool refused = false;
    fd = wire::ConnectToService(socketPath, std::chrono::milliseconds(2000), error, &refused);
    if (fd < 0) {
      if (refused)
        err << "mscdex: no drive service is running on " << socketPath << "\n";
      else
        err << "mscdex: " << PrintableText(error) << "\n";
      return 1;
    }
    const std::vector<uint8_t> payload = wire::EncodeControl(message);
    sent = wire::Exchange(fd, wire::FrameType::kControl, payload, answer, kVerbTimeout, error,
                          wire::AnswerWait::kPoll, descriptors);
    const bool busy = sent && answer.type == wire::FrameType::kProtocolError &&
                      std::string(answer.payload.begin(), answer.payload.end()) == wire::kBusyText;
    if (!busy) break;
    close(fd);
    if (std::chrono::steady_clock::now() + pause >= giveUp) {
      err << "mscdex: the drive service is busy (it has no room for another connection); try again\n";
      return 1;
    }
    std::this_thread::sleep_for(pause);
  }
  wire::ControlAnswer reply;
  // What the service says goes to a terminal: cleaned here too, whatever
  // the service at the other end did.
  if (sent && answer.type == wire::FrameType::kProtocolError) {
    close(fd);
    err << "mscdex: " << PrintableText(std::string(answer.payload.begin(), answer.payload.end())) << "\n";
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
  (reply.ok ? out : err) << PrintableFields(reply.text) << "\n";
  return reply.ok ? 0 : 1;
}

}  // namespace kesp::drive
