#include "drive/service/pcm_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/little_endian.h"

namespace kesp::drive {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr size_t kBytesPerPair = kChannels * 2;
constexpr size_t kHeaderBytes = 44;
// What a stream's reader may fall behind by, beyond what the pipe itself
// holds (64 KiB, about 0.37 s, on Linux): a little more than one pull of the
// paced output, so a reader that takes its share a moment late loses
// nothing, and one that has stopped reading makes the drive drop its audio
// rather than hoard it.
constexpr size_t kMaxPending = 16 * 1024;

std::string Reason(int error) {
  switch (error) {
    case EFBIG: return "file size limit";
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota reached";
    default: {
      std::string text = std::strerror(error);
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

// Opens PATH for writing without waiting for a reader: a named pipe with
// none fails at once with ENXIO instead of blocking the service. Never
// creates anything; a missing path fails with ENOENT.
int OpenWithoutWaiting(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

bool IsFifo(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

void WavHeader(uint8_t h[44], uint64_t dataBytes, bool stream) {
  const uint32_t data = stream ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes);
  std::memcpy(h, "RIFF", 4);
  StoreLe32(h + 4, stream ? 0xFFFFFFFFu : static_cast<uint32_t>(36 + dataBytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  StoreLe32(h + 16, 16);
  StoreLe16(h + 20, 1);  // PCM
  StoreLe16(h + 22, kChannels);
  StoreLe32(h + 24, kSampleRate);
  StoreLe32(h + 28, kSampleRate * kBytesPerPair);
  StoreLe16(h + 32, kBytesPerPair);
  StoreLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  StoreLe32(h + 40, data);
}

Result<std::unique_ptr<PcmWriter>> PcmWriter::Open(Format format, const std::string& path, uint64_t maxWavData) {
  const auto fail = [&](const std::string& what, int e) {
    return Failure{what + " " + path + ": " + std::strerror(e)};
  };
  int fd = OpenWithoutWaiting(path);
  if (fd < 0 && errno == ENOENT) {
    if (format == Format::kRaw) {
      // Whichever of the two starts first makes the pipe; Snapcast's server
      // takes one that is there as well as it makes its own.
      if (mkfifo(path.c_str(), 0644) != 0 && errno != EEXIST) return fail("cannot make the pipe", errno);
      fd = OpenWithoutWaiting(path);
    } else {
      // A new file only: an existing one was opened above, and O_CREAT on a
      // path that is there could be refused for a pipe of another user's in
      // a sticky directory such as /tmp.
      fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0 && errno == EEXIST) fd = OpenWithoutWaiting(path);
    }
  }
  struct stat st{};
  if (fd >= 0) {
    if (fstat(fd, &st) != 0) {
      const int e = errno;
      close(fd);
      return fail("cannot write", e);
    }
  } else {
    const int e = errno;
    // ENXIO: a named pipe nobody reads yet, which the writer opens when a
    // reader comes (a socket file fails the same way, and is refused).
    if (e != ENXIO || stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return fail("cannot write", e);
  }

  Kind kind = S_ISREG(st.st_mode) ? Kind::kFile : S_ISFIFO(st.st_mode) ? Kind::kFifo : Kind::kStream;
  if (format == Format::kRaw && kind != Kind::kFifo) {
    if (fd >= 0) close(fd);
    return Failure{path + " is not a named pipe (pipe: writes to a FIFO, such as a Snapcast pipe stream's)"};
  }
  std::unique_ptr<PcmWriter> writer(new PcmWriter(format, kind, path, fd, maxWavData));
  if (kind == Kind::kFile) {
    if (Result<void> started = writer->StartFile(); !started) return Failure{started.error()};
  }
  if (kind != Kind::kFile && fd >= 0) writer->Connected();
  // A raw pipe is held open from the start, reader or not (see TryConnect).
  if (kind == Kind::kFifo && fd < 0 && format == Format::kRaw) writer->TryConnect();
  return writer;
}

PcmWriter::PcmWriter(Format format, Kind kind, std::string path, int fd, uint64_t maxWavData)
    : format_(format), kind_(kind), path_(std::move(path)), maxWavData_(maxWavData / 4 * 4), fd_(fd) {}

PcmWriter::~PcmWriter() { Close(); }

Result<void> PcmWriter::StartFile() {
  // Opened without O_TRUNC, so that a pipe is never mistaken for a file to
  // empty: the file is emptied only now that it is known to be one.
  // O_NONBLOCK means nothing to a regular file; the writes below may block
  // on the disk as any file's do.
  uint8_t h[kHeaderBytes];
  WavHeader(h, 0, false);
  errno = 0;
  if (ftruncate(fd_, 0) != 0 || pwrite(fd_, h, sizeof(h), 0) != static_cast<ssize_t>(sizeof(h)) ||
      lseek(fd_, sizeof(h), SEEK_SET) != static_cast<off_t>(sizeof(h))) {
    // A short header is no WAV file either: refused at start, as a path that
    // cannot be made is.
    const std::string why = "cannot write " + path_ + ": " + std::strerror(errno == 0 ? ENOSPC : errno);
    close(fd_);
    fd_ = -1;
    return Failure{why};
  }
  return {};
}

void PcmWriter::Connected() {
  pending_.clear();
  streamBytes_ = 0;
  if (format_ == Format::kWav) {
    // Every reader gets a stream of its own: the header first, and no sizes
    // patched in later, which a pipe would hand on as more samples.
    pending_.resize(kHeaderBytes);
    WavHeader(pending_.data(), 0, true);
  }
}

void PcmWriter::TryConnect() {
  int fd = OpenWithoutWaiting(path_);
  if (fd < 0 && errno == ENXIO && format_ == Format::kRaw) {
    // No reader yet. A raw pipe's reader such as Snapcast's server opens the
    // pipe without waiting, gives it up at once when no writer has it open,
    // and tries again a moment later: it would never meet a writer that also
    // only tries. So the pipe is opened for writing through a read end of the
    // service's own, held just for the open, and stays open for good: a
    // reader that comes finds a writer and stays.
    const int own = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0) {
      fd = OpenWithoutWaiting(path_);
      close(own);
    }
  }
  if (fd < 0) return;  // still nobody reading, or the pipe is gone for now
  if (!IsFifo(fd)) {
    // The path has been replaced by something that is not a pipe: audio for
    // a pipe's reader is not written into it.
    close(fd);
    return;
  }
  fd_ = fd;
  Connected();
}

bool PcmWriter::StillThePipe() const {
  struct stat mine{}, now{};
  return fstat(fd_, &mine) == 0 && stat(path_.c_str(), &now) == 0 && mine.st_dev == now.st_dev &&
         mine.st_ino == now.st_ino;
}

void PcmWriter::Write(const int16_t* pcm, size_t pairs) {
  if (!ended_.empty() || pairs == 0) return;
  if (kind_ == Kind::kFifo && fd_ < 0) TryConnect();
  if (fd_ < 0) return;  // nobody reads: the audio is for nobody and is dropped
  bytes_.resize(pairs * kBytesPerPair);
  // Little-endian whatever the host is, for WAV and for Snapcast's pipes.
  for (size_t i = 0; i < pairs * kChannels; ++i) StoreLe16(bytes_.data() + 2 * i, static_cast<uint16_t>(pcm[i]));
  if (kind_ == Kind::kFile)
    WriteFile(bytes_.data(), bytes_.size());
  else
    WriteStream(bytes_.data(), bytes_.size());
}

void PcmWriter::WriteFile(const uint8_t* bytes, size_t size) {
  const uint64_t room = maxWavData_ - dataBytes_;
  const bool full = size > room;
  if (full) size = static_cast<size_t>(room);
  while (size > 0) {
    const ssize_t n = write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write is followed by this one, which says why (EFBIG past
      // the file size limit, ENOSPC on a full disk).
      End(n < 0 ? errno : ENOSPC);
      return;
    }
    dataBytes_ += static_cast<uint64_t>(n);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  if (full) {
    ended_ = "WAV size limit";
    End(0);
  }
}

void PcmWriter::WriteStream(const uint8_t* bytes, size_t size) {
  // Only whole sample pairs join the queue, and the queue is written from its
  // front, so however the pipe splits a write the reader stays aligned.
  if (pending_.size() + size > kMaxPending)
    size = pending_.size() >= kMaxPending ? 0 : (kMaxPending - pending_.size()) / kBytesPerPair * kBytesPerPair;
  pending_.insert(pending_.end(), bytes, bytes + size);
  Drain();
}

void PcmWriter::Drain() {
  size_t sent = 0;
  while (sent < pending_.size()) {
    const ssize_t n = write(fd_, pending_.data() + sent, pending_.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      streamBytes_ += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // full: the rest waits
    if (n < 0 && errno == EPIPE && kind_ == Kind::kFifo) {
      // No reader (SIGPIPE is ignored by the service): not an error, the
      // audio is for nobody. A WAV stream ends here and the next reader gets
      // one of its own, header first. A raw pipe stays open for the next
      // reader; it keeps only the rest of a sample pair begun, so that what
      // the pipe still holds and what comes next stay aligned. A pipe that is
      // no longer at its path (its reader made a new one) is left for that.
      if (format_ == Format::kWav || !StillThePipe()) {
        Disconnect();
        return;
      }
      const size_t begun = static_cast<size_t>((kBytesPerPair - streamBytes_ % kBytesPerPair) % kBytesPerPair);
      pending_.resize(sent + std::min(pending_.size() - sent, begun));
      break;
    }
    End(n < 0 ? errno : EIO);
    return;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void PcmWriter::Disconnect() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pending_.clear();
}

bool PcmWriter::PatchHeader() {
  uint8_t h[kHeaderBytes];
  WavHeader(h, dataBytes_, false);
  // Rewriting bytes the file already has needs no room on the disk and stays
  // below any file size limit.
  return pwrite(fd_, h, sizeof(h), 0) == static_cast<ssize_t>(sizeof(h));
}

void PcmWriter::End(int error) {
  if (ended_.empty()) ended_ = Reason(error);
  if (kind_ == Kind::kFile && fd_ >= 0) {
    // What the file holds is what its header says: whole sample pairs, the
    // last partial one cut off.
    dataBytes_ = dataBytes_ / kBytesPerPair * kBytesPerPair;
    if (ftruncate(fd_, static_cast<off_t>(kHeaderBytes + dataBytes_)) != 0) {
      // Shrinking a file needs no room; if it fails the header is still right
      // about the samples it counts.
    }
    PatchHeader();
  }
  Disconnect();
}

void PcmWriter::Idle() {
  if (kind_ == Kind::kFile && fd_ >= 0 && !PatchHeader()) End(errno);
}

void PcmWriter::Close() {
  if (kind_ == Kind::kFile && fd_ >= 0) PatchHeader();
  Disconnect();
}

std::string PcmWriter::EndedLine() const {
  return "mscdex: output ended: " + ended_ + " (" + path_ + "), the drive plays on without it";
}

}  // namespace kesp::drive
