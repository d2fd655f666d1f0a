// An album folder as a disc: the folder's sound files are its tracks, laid
// out as a pressed CD lays them out. The first track starts at 00:02:00 and
// each runs straight into the next, with no gaps; a file whose length is not
// a whole number of frames is padded with silence to the next frame.
//
// Files of another sample rate than 44100 Hz are refused with the reason
// rather than resampled, so the folder plays exactly what its files hold.
#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "drive/disc.h"
#include "drive/disc_files.h"

namespace kesp::drive {

namespace {

// The longest album a disc holds: 99:59:74 of music after the lead-in.
constexpr uint32_t kMaxMusicFrames = 99 * kFramesPerMinute + 59 * kFramesPerSecond + 74;
// Tags longer than this are cut: a title is a line, not a file.
constexpr size_t kMaxTagBytes = 1024;

struct Candidate {
  std::string name;  // the file's name in the folder
  std::string path;
  uint64_t pairs = 0;
  int tagNumber = 0;  // the track-number tag, 0 when there is none
  DiscText::Track text;
  std::string album, albumArtist;
};

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string Cut(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text;
}

std::string Tag(SNDFILE* file, int which) {
  const char* value = sf_get_string(file, which);
  return value ? Cut(PrintableText(value), kMaxTagBytes) : std::string();
}

// "3", "03" or "3/12": the leading number, 0 when there is none or it is
// not a track number.
int TrackNumberTag(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  int n = 0;
  size_t digits = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 4) {
    n = n * 10 + (text[at] - '0');
    ++at;
    ++digits;
  }
  return digits > 0 && n >= 1 && n <= 99 ? n : 0;
}

// Natural order: runs of digits compare as numbers, so "2" comes before
// "10"; everything else compares byte by byte.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] == '0') ++ei;
      while (ej < b.size() && b[ej] == '0') ++ej;
      size_t ni = ei, nj = ej;
      while (ni < a.size() && std::isdigit(static_cast<unsigned char>(a[ni]))) ++ni;
      while (nj < b.size() && std::isdigit(static_cast<unsigned char>(b[nj]))) ++nj;
      if (ni - ei != nj - ej) return ni - ei < nj - ej;
      const int c = a.compare(ei, ni - ei, b, ej, nj - ej);
      if (c != 0) return c < 0;
      i = ni;
      j = nj;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

class AlbumFolder final : public DiscSource {
 public:
  AlbumFolder(std::string folder, Toc toc, DiscText text, std::vector<std::unique_ptr<ImageFile>> files)
      : folder_(std::move(folder)), toc_(std::move(toc)), text_(std::move(text)), files_(std::move(files)) {}

  const Toc& GetToc() const override { return toc_; }

  bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    std::lock_guard<std::mutex> hold(mutex_);
    bool ok = true;
    uint64_t at = frame;
    const uint64_t end = uint64_t{frame} + count;
    while (at < end) {
      int16_t* target = out + (at - frame) * kSamplesPerFrame * 2;
      if (at < kLeadInFrames || at >= toc_.leadOut) {
        const uint64_t n = (at < kLeadInFrames ? std::min<uint64_t>(end, kLeadInFrames) : end) - at;
        std::fill(target, target + n * kSamplesPerFrame * 2, int16_t{0});
        at += n;
        continue;
      }
      // The track that holds `at`: the last whose start is not after it.
      size_t t = toc_.tracks.size() - 1;
      while (t > 0 && toc_.tracks[t].start > at) --t;
      const uint64_t trackEnd = t + 1 < toc_.tracks.size() ? toc_.tracks[t + 1].start : toc_.leadOut;
      const uint64_t n = std::min(end, trackEnd) - at;
      if (reading_ >= 0 && static_cast<size_t>(reading_) != t) files_[reading_]->ReleaseBuffers();
      reading_ = static_cast<int>(t);
      if (!files_[t]->ReadFrames((at - toc_.tracks[t].start) * kSamplesPerFrame, static_cast<uint32_t>(n), target))
        ok = false;
      at += n;
    }
    return ok;
  }

  std::string Describe() const override { return "album folder " + folder_; }
  DiscText Text() const override { return text_; }

 private:
  const std::string folder_;
  const Toc toc_;
  const DiscText text_;
  std::vector<std::unique_ptr<ImageFile>> files_;
  std::mutex mutex_;  // the files' read positions
  int reading_ = -1;  // the track read last
};

}  // namespace

bool NaturalNameLess(const std::string& a, const std::string& b) { return NaturalLess(a, b); }

std::unique_ptr<DiscSource> LoadAlbumFolder(const std::string& folder, std::string& error) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    error = "cannot open the folder " + folder;
    return nullptr;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // ".", ".." and hidden files
    names.push_back(name);
  }
  closedir(dir);

  // Every regular file libsndfile can decode is a track; anything else in
  // the folder (a cover picture, a sheet, a text) is left alone.
  std::vector<Candidate> found;
  for (const std::string& name : names) {
    Candidate c;
    c.name = name;
    c.path = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat st {};
    if (stat(c.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    SF_INFO info{};
    SNDFILE* file = sf_open(c.path.c_str(), SFM_READ, &info);
    if (!file) continue;
    if (info.samplerate != 44100) {
      sf_close(file);
      error = "the album folder's file " + name + " has a sample rate of " + std::to_string(info.samplerate) +
              " Hz; an album folder plays 44100 Hz files only (convert it first, e.g. with sox)";
      return nullptr;
    }
    c.pairs = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    c.text.title = Tag(file, SF_STR_TITLE);
    c.text.performer = Tag(file, SF_STR_ARTIST);
    c.album = Tag(file, SF_STR_ALBUM);
    c.tagNumber = TrackNumberTag(Tag(file, SF_STR_TRACKNUMBER));
    sf_close(file);
    if (c.pairs == 0) continue;  // an empty file holds no track
    found.push_back(std::move(c));
  }
  if (found.empty()) {
    error = "the folder " + folder + " holds no audio files that can be played (FLAC, WAVE, AIFF, Ogg)";
    return nullptr;
  }
  if (found.size() > 99) {
    error = "the folder " + folder + " holds " + std::to_string(found.size()) +
            " audio files; a disc holds at most 99 tracks";
    return nullptr;
  }

  // The track-number tags give the order when every file has one and no two
  // share one; otherwise the names do.
  std::vector<bool> seen(100, false);
  bool byTags = true;
  for (const Candidate& c : found) {
    if (c.tagNumber == 0 || seen[c.tagNumber]) byTags = false;
    if (c.tagNumber != 0) seen[c.tagNumber] = true;
  }
  std::sort(found.begin(), found.end(), [byTags](const Candidate& a, const Candidate& b) {
    if (byTags) return a.tagNumber < b.tagNumber;
    return NaturalLess(a.name, b.name);
  });

  Toc toc;
  toc.first = 1;
  toc.last = static_cast<uint8_t>(found.size());
  uint64_t at = kLeadInFrames;
  DiscText text;
  text.tracks.resize(found.size() + 1);
  std::vector<std::unique_ptr<ImageFile>> files;
  for (size_t i = 0; i < found.size(); ++i) {
    const Candidate& c = found[i];
    TocTrack t;
    t.number = static_cast<uint8_t>(i + 1);
    t.start = t.pregap = static_cast<uint32_t>(at);
    toc.tracks.push_back(t);
    at += (c.pairs + kSamplesPerFrame - 1) / kSamplesPerFrame;
    if (at - kLeadInFrames > kMaxMusicFrames) {
      error = "the folder " + folder + " holds more music than a disc: at most 99:59 (the files up to " +
              c.name + " already take longer)";
      return nullptr;
    }
    text.tracks[i + 1] = c.text;
  }
  toc.leadOut = static_cast<uint32_t>(at);
  if (std::string problem = CheckToc(toc); !problem.empty()) {
    error = "the folder " + folder + " makes no sound disc: " + problem;
    return nullptr;
  }
  // The album and its performer: what the files agree on. A performer that
  // differs from file to file (a compilation) is each track's own.
  text.title = found[0].album;
  text.performer = found[0].text.performer;
  for (const Candidate& c : found) {
    if (c.album != text.title) text.title.clear();
    if (c.text.performer != text.performer) text.performer.clear();
  }
  for (const Candidate& c : found) {
    std::string problem;
    std::unique_ptr<ImageFile> file = OpenSoundFile(c.path, problem);
    if (!file) {
      error = problem;
      return nullptr;
    }
    files.push_back(std::move(file));
  }
  return std::make_unique<AlbumFolder>(folder, std::move(toc), std::move(text), std::move(files));
}

}  // namespace kesp::drive
