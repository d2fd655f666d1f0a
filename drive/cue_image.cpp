// CUE sheet images.
//
// libcue checks that the sheet is a CUE sheet and gives each track's mode and
// flags. It drops the FILE type (BINARY or MOTOROLA or WAVE...) and, when a
// FILE line stands between a track's INDEX 00 and INDEX 01, it gives the
// following tracks the wrong file, so the layout is taken from a small scan of
// the sheet's FILE, TRACK, INDEX, PREGAP and POSTGAP lines in their order.
//
// How the sheet lands on the disc: the files are laid end to end in the order
// the sheet names them, each from its first byte to its last, with the
// silence of PREGAP and POSTGAP added where the sheet puts it. The first
// frame of the first file (or of the first track's PREGAP) is absolute frame
// 150, 00:02:00, where a pressed disc's program area begins. So INDEX 00
// 00:00:00 / INDEX 01 00:02:00 on track 1 puts track 1 at 00:04:00, and the two
// seconds before it are its pregap. Each track's INDEX 00 (or the start of its
// PREGAP silence) is its pregap; track 1's pregap is always the disc's first
// frame. Frames of a file before its first INDEX belong to the track before.
#include <fcntl.h>
#include <libcue.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "drive/disc.h"
#include "drive/disc_files.h"
#include "platform/child_pipe.h"
#include "platform/unique_fd.h"
#include "platform/printable_text.h"

namespace kesp::drive {
namespace {

enum class FileType { kBinary, kMotorola, kSound };

// A sheet of 99 tracks with titles and comments is a few tens of kilobytes;
// anything far larger is not a CUE sheet and is not read into memory.
constexpr uintmax_t kMaxSheetBytes = 1 << 20;

// The most FILE lines a sheet may have: each of 99 tracks can take its
// pregap from one file and its own audio from the next. Every file stays
// open while the disc is in, so a sheet may not name more than its tracks
// can play.
constexpr int kMaxFiles = 2 * 99;

// How long libcue may take over one sheet (it reads at most a megabyte)
// before its helper process is stopped and the sheet refused.
constexpr int kParseTimeoutMs = 5000;

struct SheetLine {
  enum Kind { kFile, kTrack, kIndex, kPregap, kPostgap } kind;
  int line = 0;
  std::string name;       // FILE: the file as the sheet spells it
  FileType type = FileType::kBinary;
  int number = 0;         // TRACK and INDEX numbers
  uint64_t frames = 0;    // INDEX time, PREGAP and POSTGAP lengths
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "MM:SS:FF" (minutes may run past 99) or a plain frame count.
bool ParseTime(const std::string& text, uint64_t& frames) {
  uint64_t parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (count < 3) {
    size_t digits = 0;
    uint64_t value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 7) {
      value = value * 10 + static_cast<uint64_t>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0) return false;
    parts[count++] = value;
    if (i == text.size()) break;
    if (text[i] != ':') return false;
    ++i;
  }
  if (i != text.size()) return false;
  if (count == 1) {
    frames = parts[0];
    return true;
  }
  if (count != 3 || parts[1] >= 60 || parts[2] >= 75) return false;
  frames = parts[0] * kFramesPerMinute + parts[1] * kFramesPerSecond + parts[2];
  return true;
}

// `text` with every CR LF and every lone CR made a LF.
std::string UnixLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// Reads the sheet's layout lines. Lines it does not need (REM, TITLE, FLAGS ...)
// are left to libcue.
Result<std::vector<SheetLine>> ScanSheet(const std::string& text) {
  std::vector<SheetLine> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  int files = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (lineNo == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    std::istringstream words(raw);
    std::string keyword;
    if (!(words >> keyword)) continue;
    keyword = Upper(keyword);
    SheetLine line;
    line.line = lineNo;
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    if (keyword == "FILE") {
      line.kind = SheetLine::kFile;
      if (++files > kMaxFiles) {
        return Failure{where + "more than " + std::to_string(kMaxFiles) +
                       " FILE lines; 99 tracks can use no more"};
      }
      words >> std::ws;
      if (words.peek() == '"') {
        words.get();
        std::getline(words, line.name, '"');
      } else {
        words >> line.name;
      }
      std::string type;
      words >> type;
      type = Upper(type);
      if (line.name.empty()) {
        return Failure{where + "FILE names no file"};
      }
      if (type == "BINARY") {
        line.type = FileType::kBinary;
      } else if (type == "MOTOROLA") {
        line.type = FileType::kMotorola;
      } else if (type == "WAVE" || type == "AIFF" || type == "FLAC" || type == "MP3") {
        line.type = FileType::kSound;
      } else {
        return Failure{where + "unknown FILE type \"" + type + "\""};
      }
    } else if (keyword == "TRACK") {
      line.kind = SheetLine::kTrack;
      // Numbers past 99 are read so that the table check can refuse the disc
      // in the words it uses for every source.
      if (!(words >> line.number) || line.number < 1 || line.number > 255) {
        return Failure{where + "TRACK needs a number from 1 to 99"};
      }
    } else if (keyword == "INDEX" || keyword == "PREGAP" || keyword == "POSTGAP") {
      line.kind = keyword == "INDEX" ? SheetLine::kIndex
                  : keyword == "PREGAP" ? SheetLine::kPregap : SheetLine::kPostgap;
      if (line.kind == SheetLine::kIndex &&
          (!(words >> line.number) || line.number < 0 || line.number > 99)) {
        return Failure{where + "INDEX needs a number from 0 to 99"};
      }
      std::string time;
      words >> time;
      if (!ParseTime(time, line.frames)) {
        return Failure{where + keyword + " has a bad time \"" + time + "\" (MM:SS:FF)"};
      }
    } else {
      continue;
    }
    out.push_back(line);
  }
  // Every track needs its INDEX 01; said here, before libcue, which would
  // only call the sheet unparsable.
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].kind != SheetLine::kTrack) continue;
    bool start = false;
    for (size_t j = i + 1; j < out.size() && out[j].kind != SheetLine::kTrack; ++j) {
      start = start || (out[j].kind == SheetLine::kIndex && out[j].number == 1);
    }
    if (!start) {
      return Failure{"line " + std::to_string(out[i].line) + ": track " + std::to_string(out[i].number) +
                     " has no INDEX 01"};
    }
  }
  return out;
}

// What libcue says of each track: its sector size in a raw file, whether it
// is audio, and the Q-channel control nibble.
struct TrackKind {
  uint32_t sectorBytes = kBytesPerFrame;
  bool audio = true;
  uint8_t control = 0;
  std::string title, performer;  // the track's TITLE and PERFORMER lines
};

uint32_t SectorBytes(TrackMode mode) {
  switch (mode) {
    case MODE_MODE1: return 2048;
    case MODE_MODE2: return 2336;
    case MODE_MODE2_FORM1: return 2048;
    case MODE_MODE2_FORM2: return 2324;
    case MODE_MODE2_FORM_MIX: return 2332;
    default: return kBytesPerFrame;
  }
}

// Reads the track kinds with libcue in a child process that ends after this
// one sheet. libcue leaks on every sheet it refuses (kilobytes each), writes a
// line to stderr for every character it does not understand and keeps its
// parser in globals; in the child none of that reaches the service, whose
// memory and stderr stay as they were however many sheets it is handed.
// The child gets the sheet through the copy of memory that fork gives it and
// sends back a few bytes a track. It fails when libcue calls the sheet
// unparsable, or the child crashed, ran out of time or could not be started.
struct SheetKinds {
  std::vector<TrackKind> kinds;  // one a track, in order
  DiscText album;                // the album's TITLE and PERFORMER
};

// A text field of libcue's cdtext; "" when the sheet has none. Made
// printable in the service, not here.
std::string SheetText(const Cdtext* cdtext, Pti field) {
  const char* text = cdtext != nullptr ? cdtext_get(field, cdtext) : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

// The most of one TITLE or PERFORMER text that crosses from the child.
constexpr size_t kMaxSheetText = 1024;

void PutText(std::vector<uint8_t>& reply, const std::string& text) {
  const size_t n = std::min(text.size(), kMaxSheetText);
  reply.push_back(static_cast<uint8_t>(n & 0xFF));
  reply.push_back(static_cast<uint8_t>(n >> 8));
  reply.insert(reply.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// The reply: 1 when libcue agrees on the tracks (else 0 alone), four bytes a
// track (sector bytes, audio, control), then the album's title and performer
// and each track's, each as a two-byte length and its bytes.
std::vector<uint8_t> TrackKindsInChild(const std::string& text, size_t tracks) {
  std::vector<uint8_t> reply{0};
  Cd* cd = cue_parse_string(text.c_str());
  if (cd == nullptr) return reply;
  if (static_cast<size_t>(cd_get_ntrack(cd)) != tracks) return reply;
  reply[0] = 1;
  for (int i = 1; i <= cd_get_ntrack(cd); ++i) {
    const Track* t = cd_get_track(cd, i);
    const uint32_t bytes = SectorBytes(track_get_mode(t));
    uint8_t control = 0;
    if (track_get_mode(t) != MODE_AUDIO) control |= 0x4;
    if (track_is_set_flag(t, FLAG_PRE_EMPHASIS)) control |= 0x1;
    if (track_is_set_flag(t, FLAG_COPY_PERMITTED)) control |= 0x2;
    if (track_is_set_flag(t, FLAG_FOUR_CHANNEL)) control |= 0x8;
    reply.push_back(static_cast<uint8_t>(bytes & 0xFF));
    reply.push_back(static_cast<uint8_t>(bytes >> 8));
    reply.push_back(track_get_mode(t) == MODE_AUDIO ? 1 : 0);
    reply.push_back(control);
  }
  PutText(reply, SheetText(cd_get_cdtext(cd), PTI_TITLE));
  PutText(reply, SheetText(cd_get_cdtext(cd), PTI_PERFORMER));
  for (int i = 1; i <= cd_get_ntrack(cd); ++i) {
    const Track* t = cd_get_track(cd, i);
    PutText(reply, SheetText(track_get_cdtext(t), PTI_TITLE));
    PutText(reply, SheetText(track_get_cdtext(t), PTI_PERFORMER));
  }
  // The child ends at once, so the sheet is not freed: cd_delete would only
  // cost time.
  return reply;
}

Result<SheetKinds> ReadTrackKinds(const std::string& text, size_t tracks) {
  Result<ChildPipe> reader = ChildPipe::Start([&](int out) {
    // Nothing of the service's but the pipe: no socket or lock stays open
    // in here, and libcue's chatter goes nowhere.
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    close_range(3, static_cast<unsigned>(out) - 1, 0);
    close_range(static_cast<unsigned>(out) + 1, ~0U, 0);
    const std::vector<uint8_t> reply = TrackKindsInChild(text, tracks);
    size_t done = 0;
    while (done < reply.size()) {
      const ssize_t n = write(out, reply.data() + done, reply.size() - done);
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) done += static_cast<size_t>(n);
    }
    return 0;
  });
  if (!reader) return Failure{"cannot start the sheet reader: " + reader.error()};
  const ChildPipe::Output output =
      reader->ReadAll(std::chrono::steady_clock::now() + std::chrono::milliseconds(kParseTimeoutMs));
  const bool late = output.late;
  if (late) reader->Kill();
  const int status = reader->Wait();
  const std::vector<uint8_t> reply(output.bytes.begin(), output.bytes.end());
  if (late) {
    return Failure{"libcue took longer than " + std::to_string(kParseTimeoutMs / 1000) + " s over the sheet"};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty() ||
      (reply[0] == 1 && reply.size() < 1 + 4 * tracks)) {
    return Failure{"libcue failed on the sheet"};
  }
  if (reply[0] != 1) return Failure{"libcue cannot parse the sheet"};
  SheetKinds sheet;
  DiscText& album = sheet.album;
  // The texts after the kinds: each a two-byte length and its bytes.
  size_t at = 1 + 4 * tracks;
  bool textsWhole = true;
  const auto takeText = [&]() {
    if (at + 2 > reply.size()) {
      textsWhole = false;
      return std::string();
    }
    const size_t n = static_cast<size_t>(reply[at] | reply[at + 1] << 8);
    at += 2;
    if (n > kMaxSheetText || at + n > reply.size()) {
      textsWhole = false;
      return std::string();
    }
    std::string text(reinterpret_cast<const char*>(&reply[at]), n);
    at += n;
    return PrintableText(text);
  };
  album.title = takeText();
  album.performer = takeText();
  std::vector<std::pair<std::string, std::string>> trackTexts;
  for (size_t i = 0; i < tracks; ++i) {
    std::string title = takeText();
    std::string performer = takeText();
    trackTexts.emplace_back(std::move(title), std::move(performer));
  }
  if (!textsWhole || at != reply.size()) return Failure{"libcue failed on the sheet"};
  for (size_t i = 0; i < tracks; ++i) {
    const uint8_t* t = &reply[1 + 4 * i];
    TrackKind kind;
    kind.sectorBytes = static_cast<uint32_t>(t[0] | t[1] << 8);
    kind.audio = t[2] != 0;
    kind.control = t[3];
    kind.title = std::move(trackTexts[i].first);
    kind.performer = std::move(trackTexts[i].second);
    sheet.kinds.push_back(kind);
  }
  return sheet;
}

// A stretch of the disc: silence, or consecutive frames of one file.
struct Segment {
  uint64_t start = 0;       // absolute frame
  uint64_t frames = 0;
  int file = -1;            // index into the image's files; -1 for silence
  uint64_t offset = 0;      // where in the file, in its units
  uint32_t unitsPerFrame = 0;
};

class CueImage final : public DiscSource {
 public:
  CueImage(std::string path, Toc toc, DiscText text, std::vector<Segment> segments,
           std::vector<std::unique_ptr<ImageFile>> files)
      : path_(std::move(path)), toc_(std::move(toc)), text_(std::move(text)),
        segments_(std::move(segments)), files_(std::move(files)) {}

  const Toc& GetToc() const override { return toc_; }

  bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    std::lock_guard<std::mutex> hold(mutex_);
    bool ok = true;
    uint64_t at = frame;
    const uint64_t end = uint64_t{frame} + count;
    while (at < end) {
      int16_t* target = out + (at - frame) * kSamplesPerFrame * 2;
      auto next = std::upper_bound(segments_.begin(), segments_.end(), at,
                                   [](uint64_t f, const Segment& s) { return f < s.start; });
      uint64_t n;
      if (next == segments_.begin() || at >= (next - 1)->start + (next - 1)->frames) {
        // Before the program area or past the lead-out.
        n = next == segments_.end() ? end - at : std::min(end, next->start) - at;
        std::fill(target, target + n * kSamplesPerFrame * 2, int16_t{0});
      } else {
        const Segment& s = *(next - 1);
        n = std::min(end, s.start + s.frames) - at;
        if (s.file < 0) {
          std::fill(target, target + n * kSamplesPerFrame * 2, int16_t{0});
        } else {
          UseFile(s.file);
          if (!files_[s.file]->ReadFrames(s.offset + (at - s.start) * s.unitsPerFrame,
                                          static_cast<uint32_t>(n), target))
            ok = false;
        }
      }
      at += n;
    }
    if (!ok) std::fill(out, out + uint64_t{count} * kSamplesPerFrame * 2, int16_t{0});
    return ok;
  }

  std::string Describe() const override { return "image " + path_; }
  DiscText Text() const override { return text_; }

 private:
  // The file about to be read keeps its buffers; the one read before gives
  // them back.
  void UseFile(int file) {
    if (reading_ >= 0 && reading_ != file) files_[reading_]->ReleaseBuffers();
    reading_ = file;
  }

  int reading_ = -1;  // the file read last, -1 before the first read
  std::string path_;
  const Toc toc_;
  const DiscText text_;
  const std::vector<Segment> segments_;
  std::vector<std::unique_ptr<ImageFile>> files_;
  std::mutex mutex_;  // the files' read positions; the table above never changes
};

// Lays the sheet's files and gaps out on the disc (see the top of this file).
class Layout {
 public:
  // Relative file names start from `folderFd`; messages show them below
  // `shownFolder`.
  Layout(int folderFd, const std::string& shownFolder, const std::vector<TrackKind>& kinds)
      : folderFd_(folderFd), folder_(shownFolder), kinds_(kinds) {}

  Result<void> Build(const std::vector<SheetLine>& lines) {
    for (const SheetLine& line : lines) {
      where_ = "line " + std::to_string(line.line) + ": ";
      switch (line.kind) {
        case SheetLine::kFile:
          if (Result<void> opened = OpenFile(line); !opened) return opened;
          break;
        case SheetLine::kTrack:
          if (!tracks_.empty() && !tracks_.back().hasStart) {
            return Failure{where_ + "track " + std::to_string(tracks_.back().number) + " has no INDEX 01"};
          }
          tracks_.push_back(Track{line.number});
          if (tracks_.size() == 1) SetRegion(0);
          break;
        case SheetLine::kPregap:
          if (tracks_.empty() || tracks_.back().opened) {
            return Failure{where_ + "PREGAP must follow TRACK and come before its INDEX lines"};
          }
          tracks_.back().pregapSilence = line.frames;
          break;
        case SheetLine::kPostgap:
          if (tracks_.empty()) {
            return Failure{where_ + "POSTGAP outside a track"};
          }
          tracks_.back().postgapSilence = line.frames;
          break;
        case SheetLine::kIndex:
          if (Result<void> indexed = Index(line); !indexed) return indexed;
          break;
      }
    }
    if (tracks_.empty()) {
      return Failure{"the sheet lists no tracks"};
    }
    if (!tracks_.back().hasStart) {
      return Failure{"track " + std::to_string(tracks_.back().number) + " has no INDEX 01"};
    }
    EmitRestOfFile();
    Silence(tracks_.back().postgapSilence);
    return {};
  }

  uint64_t End() const { return cursor_; }
  std::vector<Segment>& Segments() { return segments_; }
  std::vector<std::unique_ptr<ImageFile>>& Files() { return files_; }

  Toc MakeToc() const {
    Toc toc;
    toc.first = static_cast<uint8_t>(tracks_.front().number);
    toc.last = static_cast<uint8_t>(tracks_.back().number);
    for (size_t i = 0; i < tracks_.size(); ++i) {
      TocTrack t;
      t.number = static_cast<uint8_t>(tracks_[i].number);
      t.start = static_cast<uint32_t>(tracks_[i].start);
      t.pregap = static_cast<uint32_t>(i == 0 ? kLeadInFrames : tracks_[i].pregap);
      t.audio = Kind(i).audio;
      t.control = Kind(i).control;
      toc.tracks.push_back(t);
    }
    toc.leadOut = static_cast<uint32_t>(cursor_);
    return toc;
  }

 private:
  struct Track {
    int number = 0;
    uint64_t pregapSilence = 0, postgapSilence = 0;
    bool opened = false;     // its first INDEX has been seen
    bool hasStart = false;   // its INDEX 01 has been seen
    int lastIndex = -1;
    uint64_t pregap = 0, start = 0;
  };

  TrackKind Kind(size_t track) const {
    return track < kinds_.size() ? kinds_[track] : TrackKind{};
  }

  // The frames that follow belong to track `track`: their size in a raw file
  // and whether they are sound follow its mode.
  void SetRegion(size_t track) {
    region_ = track;
    UpdateUnits();
  }

  void UpdateUnits() {
    if (file_ < 0) return;
    const ImageFile& f = *files_[file_];
    units_ = f.IsRaw() ? Kind(region_).sectorBytes : f.UnitsPerAudioFrame();
  }

  void Silence(uint64_t frames) {
    if (frames == 0) return;
    segments_.push_back(Segment{cursor_, frames, -1, 0, 0});
    cursor_ += frames;
  }

  void EmitFileFrames(uint64_t frames) {
    if (frames == 0) return;
    Segment s{cursor_, frames, Kind(region_).audio ? file_ : -1, unitPos_, units_};
    segments_.push_back(s);
    cursor_ += frames;
    unitPos_ += frames * units_;
    framePos_ += frames;
  }

  void EmitRestOfFile() {
    if (file_ < 0) return;
    const uint64_t size = files_[file_]->Size();
    if (unitPos_ < size) EmitFileFrames((size - unitPos_ + units_ - 1) / units_);
  }

  Result<void> OpenFile(const SheetLine& line) {
    EmitRestOfFile();
    std::filesystem::path path(line.name);
    if (path.is_relative()) path = std::filesystem::path(folder_) / path;
    // A file the sheet names more than once is opened once and shared.
    const auto key = std::make_pair(path.lexically_normal().string(), line.type);
    if (const auto known = opened_.find(key); known != opened_.end()) {
      file_ = known->second;
    } else {
      Result<std::unique_ptr<ImageFile>> file =
          line.type == FileType::kSound
              ? OpenSoundFile(folderFd_, line.name, path.string())
              : OpenRawFile(folderFd_, line.name, path.string(), line.type == FileType::kMotorola);
      if (!file) {
        return Failure{where_ + "FILE \"" + line.name + "\": " + file.error()};
      }
      files_.push_back(std::move(file).value());
      file_ = static_cast<int>(files_.size()) - 1;
      opened_.emplace(key, file_);
    }
    fileName_ = line.name;
    unitPos_ = 0;
    framePos_ = 0;
    UpdateUnits();
    return {};
  }

  Result<void> Index(const SheetLine& line) {
    const std::string index = "INDEX " + std::string(line.number < 10 ? "0" : "") +
                              std::to_string(line.number);
    if (tracks_.empty()) {
      return Failure{where_ + index + " outside a track"};
    }
    if (file_ < 0) {
      return Failure{where_ + index + " before any FILE"};
    }
    Track& track = tracks_.back();
    const std::string trackName = "track " + std::to_string(track.number);
    if (line.number <= track.lastIndex) {
      return Failure{where_ + index + " of " + trackName + " is out of order"};
    }
    if (line.number > 1 && !track.hasStart) {
      return Failure{where_ + index + " of " + trackName + " comes before its INDEX 01"};
    }
    if (line.frames < framePos_) {
      return Failure{where_ + index + " of " + trackName + " at " + FormatTime(line.frames) +
                     " lies before the index ahead of it in \"" + fileName_ + "\""};
    }
    const uint64_t units = unitPos_ + (line.frames - framePos_) * units_;
    if (units > files_[file_]->Size()) {
      return Failure{where_ + index + " of " + trackName + " at " + FormatTime(line.frames) +
                     " lies beyond the end of \"" + fileName_ + "\" (" +
                     FormatTime((files_[file_]->Size() + units_ - 1) / units_) + " long)"};
    }
    EmitFileFrames(line.frames - framePos_);
    if (!track.opened) {
      track.opened = true;
      if (tracks_.size() > 1) Silence(tracks_[tracks_.size() - 2].postgapSilence);
      track.pregap = cursor_;
      SetRegion(tracks_.size() - 1);
      Silence(track.pregapSilence);
    }
    if (line.number == 1) {
      track.hasStart = true;
      track.start = cursor_;
    }
    track.lastIndex = line.number;
    return {};
  }

  static std::string FormatTime(uint64_t frames) {
    return FormatFrame(static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX)));
  }

  int folderFd_;
  std::string folder_;
  const std::vector<TrackKind>& kinds_;
  std::string where_;
  std::vector<Track> tracks_;
  std::vector<Segment> segments_;
  std::vector<std::unique_ptr<ImageFile>> files_;
  std::map<std::pair<std::string, FileType>, int> opened_;  // index into files_ by path and type
  uint64_t cursor_ = kLeadInFrames;   // absolute frame where the next stretch lands
  int file_ = -1;                     // the file being laid out
  std::string fileName_;
  uint64_t unitPos_ = 0;              // how far into it, in its units
  uint64_t framePos_ = 0;             // and in frames, as the sheet counts them
  size_t region_ = 0;                 // the track the next file frames belong to
  uint32_t units_ = kBytesPerFrame;
};

}  // namespace

Result<std::unique_ptr<DiscSource>> LoadCueImage(const std::string& cuePath) {
  // Opened first and then looked at, through the one descriptor: a check of
  // the path before the open could be answered by a regular file that is
  // swapped for a FIFO just before. O_NONBLOCK keeps the open of a FIFO from
  // waiting for a writer; the check then refuses it, as it refuses a device
  // such as /dev/zero that never ends.
  UniqueFd fd(::open(cuePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return Failure{cuePath + ": cannot open the CUE sheet"};
  // The folder the sheet's file names start from, held while they are
  // opened, so that they are found in the folder the sheet was read from.
  std::string folder = std::filesystem::path(cuePath).parent_path().string();
  if (folder.empty()) folder = ".";
  const UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) {
    const int e = errno;
    return Failure{cuePath + ": cannot open the folder of the CUE sheet: " + std::strerror(e)};
  }
  return LoadCueImageFrom(fd.release(), folderFd.get(), cuePath);
}

Result<std::unique_ptr<DiscSource>> LoadCueImageFrom(int sheetFd, int folderFd, const std::string& cuePath) {
  const UniqueFd fd(sheetFd);  // taken: closed on every way out
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Failure{cuePath + ": cannot open the CUE sheet (not a regular file)"};
  if (static_cast<uintmax_t>(st.st_size) > kMaxSheetBytes)
    return Failure{cuePath + ": not a CUE sheet (" + std::to_string(st.st_size) + " bytes)"};
  // Read no more than a sheet can hold, should the file grow meanwhile.
  std::string sheet(kMaxSheetBytes + 1, '\0');
  size_t got = 0;
  while (got < sheet.size()) {
    const ssize_t n = ::read(fd.get(), sheet.data() + got, sheet.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure{cuePath + ": cannot read the CUE sheet: " + std::strerror(errno)};
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  sheet.resize(got);
  if (sheet.size() > kMaxSheetBytes)
    return Failure{cuePath + ": not a CUE sheet (larger than " + std::to_string(kMaxSheetBytes) + " bytes)"};
  if (sheet.find('\0') != std::string::npos) return Failure{cuePath + ": not a CUE sheet (binary data)"};

  // Sheets come with the line ends of whatever wrote them: CR LF from DOS
  // and Windows tools, a lone CR from old Macs. Both the scan and libcue
  // read lines ended by LF alone.
  sheet = UnixLineEnds(sheet);

  Result<std::vector<SheetLine>> scanned = ScanSheet(sheet);
  if (!scanned) {
    return Failure{cuePath + ": " + scanned.error()};
  }
  const std::vector<SheetLine> lines = std::move(scanned).value();
  const size_t trackCount = static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [](const SheetLine& l) { return l.kind == SheetLine::kTrack; }));
  if (trackCount == 0) {
    return Failure{cuePath + ": the sheet lists no tracks"};
  }
  // libcue holds at most 99 tracks; a longer sheet goes on to be refused by
  // the table-of-contents check below with the same words as every disc.
  std::vector<TrackKind> kinds;
  DiscText text;
  if (trackCount <= 99) {
    Result<SheetKinds> read = ReadTrackKinds(sheet, trackCount);
    if (!read) return Failure{cuePath + ": " + read.error()};
    kinds = std::move(read->kinds);
    text = std::move(read->album);
  }

  Layout layout(folderFd, std::filesystem::path(cuePath).parent_path().string(), kinds);
  if (Result<void> built = layout.Build(lines); !built) {
    return Failure{cuePath + ": " + built.error()};
  }
  if (layout.End() > kMaxAddressableFrame) {
    return Failure{cuePath + ": the image runs past " + FormatFrame(kMaxAddressableFrame) +
                   ", the last address a drive can report"};
  }
  Toc toc = layout.MakeToc();
  if (Result<void> checked = CheckToc(toc); !checked) {
    return Failure{cuePath + ": " + checked.error()};
  }
  for (size_t i = 0; i < kinds.size() && i < toc.tracks.size(); ++i) {
    if (kinds[i].title.empty() && kinds[i].performer.empty()) continue;
    text.tracks.resize(std::max<size_t>(text.tracks.size(), toc.tracks[i].number + 1u));
    text.tracks[toc.tracks[i].number] = {kinds[i].title, kinds[i].performer};
  }
  return std::make_unique<CueImage>(cuePath, std::move(toc), std::move(text), std::move(layout.Segments()),
                                    std::move(layout.Files()));
}

}  // namespace kesp::drive
