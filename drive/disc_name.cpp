#include "drive/disc_name.h"

#include <cmath>
#include <cstdlib>

namespace kesp::drive {

namespace {

// The longest tone disc: what a real disc holds at most, and so what the
// player's time displays were made for.
constexpr double kMaxDiscSeconds = 99 * 60;
constexpr size_t kMaxTracks = 99;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

Result<std::vector<double>> ParseTrackList(const std::string& text) {
  std::vector<double> seconds;
  double total = 0;
  size_t at = 0;
  for (;;) {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    const double v = item.empty() ? 0 : std::strtod(item.c_str(), &end);
    // An empty item (a trailing or doubled comma) is a mistake, not a track:
    // the list is refused rather than read as shorter than it was written.
    if (item.empty() || *end != '\0' || !std::isfinite(v) || v * kFramesPerSecond < 1)
      return Failure{"bad track length \"" + item + "\" (seconds, e.g. 10,20,30)"};
    seconds.push_back(v);
    total += v;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (seconds.size() > kMaxTracks) return Failure{"a disc holds at most 99 tracks"};
  if (total > kMaxDiscSeconds) return Failure{"the tracks are longer than 99 minutes together"};
  return seconds;
}

Result<DiscName> ParseDiscName(const std::string& name, BareName bare) {
  DiscName disc;
  if (name == "none") {
    disc.kind = DiscKind::kNone;
  } else if (name == "demo") {
    disc.kind = DiscKind::kDemo;
  } else if (StartsWith(name, "tracks:")) {
    Result<std::vector<double>> seconds = ParseTrackList(name.substr(7));
    if (!seconds) return Failure{seconds.error()};
    disc.kind = DiscKind::kTracks;
    disc.seconds = std::move(*seconds);
  } else if (StartsWith(name, "image:")) {
    disc.kind = DiscKind::kImage;
    disc.path = name.substr(6);
  } else if (StartsWith(name, "folder:")) {
    disc.kind = DiscKind::kFolder;
    disc.path = name.substr(7);
  } else if (StartsWith(name, "device:")) {
    disc.kind = DiscKind::kDevice;
    disc.path = name.substr(7);
  } else if (bare == BareName::kImage) {
    disc.kind = DiscKind::kImage;
    disc.path = name;
  } else {
    return Failure{"unknown disc \"" + name + "\""};
  }
  return disc;
}

Result<std::unique_ptr<DiscSource>> MakeDisc(const DiscName& name) {
  switch (name.kind) {
    case DiscKind::kNone: return std::unique_ptr<DiscSource>();
    case DiscKind::kDemo: return MakeDemoDisc();
    case DiscKind::kTracks: return MakeToneDisc(name.seconds);
    case DiscKind::kImage: return LoadCueImage(name.path);
    case DiscKind::kFolder: return LoadAlbumFolder(name.path);
    case DiscKind::kDevice: break;
  }
  // A CD drive is watched by the service for its discs (DriveWatch), not
  // opened once as a disc.
  return Failure{"a CD drive is loaded by the drive service itself"};
}

}  // namespace kesp::drive
