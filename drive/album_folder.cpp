// An album folder as a disc: the folder's sound files are its tracks, laid
// out as a pressed CD lays them out. The first track starts at 00:02:00 and
// each runs straight into the next, with no gaps; a file whose length is not
// a whole number of frames is padded with silence to the next frame.
//
// Files of another sample rate than 44100 Hz (every Opus file decodes at
// 48000 Hz) are resampled with libsamplerate as they are read; only rates
// outside 8 to 192 kHz are refused.
#include <dirent.h>
#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "drive/disc.h"
#include "drive/disc_files.h"
#include "platform/printable_text.h"
#include "platform/unique_fd.h"

namespace kesp::drive {

namespace {

// The longest album a disc holds: 99:59:74 of music after the lead-in.
constexpr uint32_t kMaxMusicFrames = 99 * kFramesPerMinute + 59 * kFramesPerSecond + 74;
// Tags longer than this are cut: a title is a line, not a file.
constexpr size_t kMaxTagBytes = 1024;

constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 192000;

struct Candidate {
  std::string name;  // the file's name in the folder
  std::string path;
  int rate = 44100;
  uint64_t pairs = 0;  // at 44100 Hz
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

// A sound file of another rate, read as 44100 Hz stereo. Reads that follow
// one another go through one resampler stream, so the track plays seamless;
// a read elsewhere (a seek) starts the stream anew at the nearest source
// sample.
class ResampledFile final : public ImageFile {
 public:
  ResampledFile(SNDFILE* file, const SF_INFO& info)
      : file_(file), channels_(info.channels), ratio_(44100.0 / info.samplerate),
        sourceFrames_(static_cast<uint64_t>(info.frames)),
        size_(static_cast<uint64_t>(std::llround(static_cast<double>(info.frames) * ratio_))) {}
  ~ResampledFile() override {
    if (state_) src_delete(state_);
    sf_close(file_);
  }

  uint64_t Size() const override { return size_; }
  uint32_t UnitsPerAudioFrame() const override { return kSamplesPerFrame; }
  bool IsRaw() const override { return false; }

  bool ReadFrames(uint64_t offset, uint32_t frames, int16_t* out) override {
    const size_t pairs = size_t{frames} * kSamplesPerFrame;
    std::fill(out, out + pairs * 2, int16_t{0});
    if (!state_) {
      int error = 0;
      state_ = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
      if (!state_) return false;
      next_ = UINT64_MAX;
    }
    if (offset != next_) {
      const auto from = static_cast<sf_count_t>(std::min<uint64_t>(
          sourceFrames_, static_cast<uint64_t>(static_cast<double>(offset) / ratio_)));
      if (sf_seek(file_, from, SEEK_SET) < 0) return false;
      src_reset(state_);
      pending_.clear();
      ended_ = false;
      next_ = offset;
    }
    size_t done = 0;
    produced_.resize(pairs * 2);
    float* const produced = produced_.data();
    while (done < pairs && next_ + done < size_) {
      if (pending_.empty() && !ended_) {
        // The next stretch of the source as stereo floats.
        std::vector<float>& raw = raw_;
        raw.resize(kChunk * static_cast<size_t>(channels_));
        const sf_count_t got = sf_readf_float(file_, raw.data(), kChunk);
        if (got < 0) return false;
        pending_.resize(static_cast<size_t>(got) * 2);
        for (sf_count_t k = 0; k < got; ++k) {
          pending_[2 * k] = raw[k * channels_];
          pending_[2 * k + 1] = raw[k * channels_ + (channels_ > 1 ? 1 : 0)];
        }
        ended_ = got < kChunk;
      }
      SRC_DATA data{};
      data.data_in = pending_.data();
      data.input_frames = static_cast<long>(pending_.size() / 2);
      data.data_out = produced + done * 2;
      data.output_frames = static_cast<long>(pairs - done);
      data.src_ratio = ratio_;
      data.end_of_input = ended_ ? 1 : 0;
      if (src_process(state_, &data) != 0) return false;
      pending_.erase(pending_.begin(), pending_.begin() + data.input_frames_used * 2);
      done += static_cast<size_t>(data.output_frames_gen);
      if (data.output_frames_gen == 0 && data.input_frames_used == 0 && ended_) break;  // drained
    }
    done = std::min<size_t>(done, size_ > next_ ? size_ - next_ : 0);
    src_float_to_short_array(produced, out, static_cast<int>(done * 2));
    next_ += pairs;
    return true;
  }

  void ReleaseBuffers() override {
    if (state_) src_delete(state_);
    state_ = nullptr;
    pending_ = {};
    raw_ = {};
    produced_ = {};
    next_ = UINT64_MAX;
  }

 private:
  static constexpr sf_count_t kChunk = 4096;  // source frames a read takes
  SNDFILE* const file_;
  const int channels_;
  const double ratio_;  // output rate over input rate
  const uint64_t sourceFrames_;
  const uint64_t size_;  // sample pairs at 44100 Hz
  SRC_STATE* state_ = nullptr;
  std::vector<float> pending_;  // source stereo frames not yet taken by the resampler
  std::vector<float> raw_, produced_;  // read buffers, kept from read to read
  bool ended_ = false;          // the source is read to its end
  uint64_t next_ = UINT64_MAX;  // the output pair the stream stands at
};

// Opens `path` for reading at 44100 Hz: straight when it has that rate,
// else through the resampler. Like a sheet's files it is opened first and
// then checked through the same descriptor.
Result<std::unique_ptr<ImageFile>> OpenTrackFile(const Candidate& c) {
  if (c.rate == 44100) return OpenSoundFile(AT_FDCWD, c.path, c.path);
  UniqueFd fd(::open(c.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Failure{"cannot open " + c.path};
  SF_INFO info{};
  // libsndfile owns the descriptor from here on, as for a sheet's files.
  SNDFILE* file = sf_open_fd(fd.release(), SFM_READ, &info, SF_TRUE);
  if (!file || info.samplerate != c.rate || info.channels < 1 || info.channels > 2 || info.frames <= 0) {
    if (file) sf_close(file);
    return Failure{"cannot decode " + c.path + " (it changed while it was read)"};
  }
  return std::make_unique<ResampledFile>(file, info);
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

Result<std::unique_ptr<DiscSource>> LoadAlbumFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    return Failure{"cannot open the folder " + folder};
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
    if (info.samplerate < kLowestRate || info.samplerate > kHighestRate) {
      sf_close(file);
      return Failure{"the album folder's file " + name + " has a sample rate of " +
                     std::to_string(info.samplerate) + " Hz; an album folder takes 8000 to 192000 Hz"};
    }
    if (info.channels != 1 && info.channels != 2) {
      sf_close(file);
      return Failure{"the album folder's file " + name + " has " + std::to_string(info.channels) +
                     " channels; CD audio needs 1 or 2"};
    }
    c.rate = info.samplerate;
    c.pairs = info.frames <= 0 ? 0
              : c.rate == 44100
                  ? static_cast<uint64_t>(info.frames)
                  : static_cast<uint64_t>(std::llround(static_cast<double>(info.frames) * 44100.0 / c.rate));
    c.text.title = Tag(file, SF_STR_TITLE);
    c.text.performer = Tag(file, SF_STR_ARTIST);
    c.album = Tag(file, SF_STR_ALBUM);
    c.tagNumber = TrackNumberTag(Tag(file, SF_STR_TRACKNUMBER));
    sf_close(file);
    if (c.pairs == 0) continue;  // an empty file holds no track
    found.push_back(std::move(c));
  }
  if (found.empty()) {
    return Failure{"the folder " + folder + " holds no audio files that can be played (FLAC, WAVE, AIFF, Ogg)"};
  }
  if (found.size() > 99) {
    return Failure{"the folder " + folder + " holds " + std::to_string(found.size()) +
                   " audio files; a disc holds at most 99 tracks"};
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
      return Failure{"the folder " + folder + " holds more music than a disc: at most 99:59 (the files up to " +
                     c.name + " already take longer)"};
    }
    text.tracks[i + 1] = c.text;
  }
  toc.leadOut = static_cast<uint32_t>(at);
  if (Result<void> checked = CheckToc(toc); !checked) {
    return Failure{"the folder " + folder + " makes no sound disc: " + checked.error()};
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
    Result<std::unique_ptr<ImageFile>> file = OpenTrackFile(c);
    if (!file) return Failure{file.error()};
    files.push_back(std::move(file).value());
  }
  return std::make_unique<AlbumFolder>(folder, std::move(toc), std::move(text), std::move(files));
}

}  // namespace kesp::drive
