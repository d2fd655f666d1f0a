// The names of discs: how the drive service's command line and verbs and
// kesp-replay's --disc and insert say which disc goes into the drive. One
// grammar for all of them, so that a name one accepts the others accept too:
//
//   demo           the built-in demo disc
//   tracks:LIST    a disc of tones, LIST the track lengths in seconds ("10,20.5,30")
//   image:PATH     a CUE sheet image
//   folder:PATH    an album folder: its sound files, one track each, in order
//   device:PATH    a real drive (no PATH: the usual one)
//   none           no disc: the tray open (where a caller allows it)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drive/disc.h"
#include "platform/result.h"

namespace kesp::drive {

enum class DiscKind { kNone, kDemo, kTracks, kImage, kFolder, kDevice };

struct DiscName {
  DiscKind kind = DiscKind::kNone;
  std::vector<double> seconds;  // kTracks: the track lengths
  std::string path;             // kImage, kFolder, kDevice
};

// "10,20,30": 1 to 99 lengths in seconds, each at least one frame long,
// together no longer than 99 minutes.
Result<std::vector<double>> ParseTrackList(const std::string& text);

// What a name in none of the forms above is: refused, or the path of a CUE
// sheet (kesp-replay's shorthand for image:PATH).
enum class BareName { kRefused, kImage };

// One of the forms above; anything else is refused with the reason or taken
// as an image, as `bare` says.
Result<DiscName> ParseDiscName(const std::string& name, BareName bare = BareName::kRefused);

// Makes the disc `name` names. kNone makes no disc: the result holds null.
Result<std::unique_ptr<DiscSource>> MakeDisc(const DiscName& name);

}  // namespace kesp::drive
