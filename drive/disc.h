// A disc as the drive service sees it: a table of contents and the audio
// frames behind it. The demo disc, the tone test disc, CUE images and real
// drives are all disc sources; the play engine knows nothing else of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/red_book.h"
#include "platform/result.h"

namespace kesp::drive {

constexpr uint32_t kSamplesPerFrame = 588;       // stereo sample pairs per frame at 44.1 kHz
constexpr uint32_t kBytesPerFrame = 2352;        // 588 × 2 channels × 2 bytes
constexpr uint32_t kLeadInFrames = 150;          // 00:02:00, where LBA 0 lies

// One track of the table of contents. Addresses are absolute frame numbers
// counted from 00:00:00 (so LBA 0 is frame 150).
struct TocTrack {
  uint8_t number = 0;      // 1..99
  uint32_t start = 0;      // INDEX 01: where the track's own audio begins
  uint32_t pregap = 0;     // INDEX 00 (or the start of a PREGAP): == start when the track has none
  uint8_t control = 0;     // Q-channel control nibble (0 for plain two-channel audio)
  bool audio = true;       // false for a data track, which is never played
};

struct Toc {
  uint8_t first = 0;                // lowest track number
  uint8_t last = 0;                 // highest track number
  std::vector<TocTrack> tracks;     // tracks first..last in order
  uint32_t leadOut = 0;             // absolute frame of the lead-out
};

// Checks what the drive promises its clients of every disc: 1 to 99 tracks
// numbered consecutively, starts that never go backwards, and a lead-out after
// the last start. Fails with what is wrong when the table is not sound.
Result<void> CheckToc(const Toc& toc);

// The highest absolute frame a Red Book address can name: the minute is one
// byte of a PackedMsf, so 255:59:74. A lead-out past it could not be reported.
constexpr uint32_t kMaxAddressableFrame = 255 * kFramesPerMinute + 59 * kFramesPerSecond + 74;


// What a sheet (TITLE, PERFORMER) or a disc's CD-Text says of the album and
// its tracks. Empty texts where nothing is said; `tracks` is indexed by track
// number (entry 0 unused) and may be shorter than the disc.
struct DiscText {
  std::string title;
  std::string performer;
  struct Track {
    std::string title;
    std::string performer;
  };
  std::vector<Track> tracks;
};

// `trusted`, with what it leaves empty filled in from `fallback`, field by
// field (the album's title and performer, each track's).
DiscText MergeTexts(const DiscText& trusted, const DiscText& fallback);

class DiscSource {
 public:
  virtual ~DiscSource() = default;

  virtual const Toc& GetToc() const = 0;

  // Reads `count` frames from absolute frame `frame` into `out` as 16-bit
  // interleaved stereo in host byte order (kSamplesPerFrame × 2 values a
  // frame). Frames that hold no audio (pregaps without data, data tracks, past
  // the lead-out) read as silence. Returns false when the medium fails; `out`
  // is then filled with silence. Called from the audio thread only.
  [[nodiscard]] virtual bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) = 0;

  // One line for `mscdex status`: what is in the drive ("demo disc",
  // "image album.cue", "drive /dev/cdrom").
  virtual std::string Describe() const = 0;

  // The album's and the tracks' texts, where the disc has any.
  virtual DiscText Text() const { return {}; }

  // Reads what can be had at once of `count` frames from `frame`, as
  // ReadAudio gives them, and returns how many frames (from the first) it
  // wrote. A source that reads a slow medium ahead on a thread of its own
  // returns fewer, or none, while the medium has not given them yet; the
  // audio thread then plays silence instead of waiting. Every other source
  // reads them all.
  virtual uint32_t ReadWithoutWaiting(uint32_t frame, uint32_t count, int16_t* out) {
    ReadAudio(frame, count, out);
    return count;
  }

  // Sectors the medium could not give as they are on the disc, by track:
  // concealed (played as paranoia or the drive left them) and hard read
  // errors. Empty for sources that never fail.
  struct TrackDamage {
    uint8_t track = 0;
    uint32_t concealed = 0;
    uint32_t readErrors = 0;
  };
  virtual std::vector<TrackDamage> Damage() const { return {}; }
};

// The built-in demo disc: generated in memory, deterministic, a dozen tracks of
// distinct music, first track at 00:02:00.
std::unique_ptr<DiscSource> MakeDemoDisc();

// A test disc from a list of track lengths in seconds; each track a distinct
// tone (or silence when `silent`), first track at 00:02:00. Refused when the
// list cannot make a sound disc (no tracks, more than 99, a length that is
// not a positive finite number of seconds, a disc too long to address).
Result<std::unique_ptr<DiscSource>> MakeToneDisc(const std::vector<double>& trackSeconds,
                                                 bool silent = false);

// The tone of track `number` on a tone disc, in Hz.
double ToneDiscFrequency(unsigned number);

// A CUE sheet image (BINARY, MOTOROLA, WAVE, FLAC, AIFF files); refused with
// the reason when the sheet or a file it names cannot be read.
Result<std::unique_ptr<DiscSource>> LoadCueImage(const std::string& cuePath);
// The same from a sheet already open: `sheetFd` is taken (closed before the
// return), `folderFd` names the folder that the sheet's relative file names
// start from and stays open, and `name` is what messages and the disc's
// description call the sheet.
Result<std::unique_ptr<DiscSource>> LoadCueImageFrom(int sheetFd, int folderFd, const std::string& name);

// An album folder as a disc: the folder's sound files (FLAC, WAVE, AIFF, Ogg
// Vorbis and Opus, as libsndfile reads them; mono or stereo, other rates than
// 44100 Hz resampled) in the order of their track-number tags, else of their
// names in natural order, with titles, performers and the album from their
// tags. Refused with the reason when the folder holds no audio, more than a
// disc holds, or a file with a rate outside 8 to 192 kHz or more than two
// channels.
Result<std::unique_ptr<DiscSource>> LoadAlbumFolder(const std::string& folder);

// The order of an album folder's names: runs of digits compare as numbers
// ("2" before "10"), all else byte by byte.
bool NaturalNameLess(const std::string& a, const std::string& b);

}  // namespace kesp::drive
