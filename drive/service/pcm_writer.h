// Where the paced output writes the drive's PCM: a WAV file, or a stream of
// WAV or of raw PCM into a named pipe for another program (Snapcast's server,
// a recorder). Nothing here ever blocks: the output's thread keeps the
// drive's real-time pace whatever the file or the reader does, and the
// service answers its socket and its stop signal meanwhile.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

namespace kesp::drive {

class PcmWriter {
 public:
  enum class Format {
    kWav,  // RIFF WAVE, 44.1 kHz 16-bit stereo
    kRaw,  // the bare samples, little-endian 16-bit stereo at 44.1 kHz
  };

  // The largest data chunk a WAV file can hold (its sizes are 32-bit), in
  // whole sample pairs. A test may set a smaller one.
  static constexpr uint64_t kMaxWavData = (0xFFFFFFFFull - 36) / 4 * 4;

  // kWav: PATH as a WAV file, created or truncated; when PATH is a named pipe
  // (or another stream), a WAV stream into it instead (see below).
  // kRaw: PATH must be a named pipe; it is made (mode 0644) when missing.
  // Fails with the reason when the output cannot be made at all.
  static Result<std::unique_ptr<PcmWriter>> Open(Format format, const std::string& path,
                                                 uint64_t maxWavData = kMaxWavData);

  ~PcmWriter();
  PcmWriter(const PcmWriter&) = delete;
  PcmWriter& operator=(const PcmWriter&) = delete;

  // Writes `pairs` sample pairs that the drive played.
  //  - A file: appended. A failed or short write (a full disk, a file size
  //    limit) ends the output: the header is made to say what the file holds
  //    and nothing more is written (see Ended()).
  //  - A named pipe: written while a reader has it open, and dropped while
  //    none has; a reader that comes gets the stream from then on, one that
  //    goes is no error. A raw pipe stays open for writing all the while, so
  //    a reader that opens it without waiting finds a writer (and may first
  //    get what a reader before it left in the pipe); a WAV stream is opened
  //    for each reader and begins with its header. What a slow reader has
  //    not taken waits up to a bound and then new audio is dropped, in whole
  //    sample pairs, so the stream never loses its alignment.
  void Write(const int16_t* pcm, size_t pairs);

  // The drive has gone quiet: a WAV file gets its sizes, so that it is valid
  // between plays. Nothing is written to a stream.
  void Idle();

  // Finishes a WAV file's header and closes. Safe to call more than once.
  void Close();

  // Why the output has ended early ("file size limit", "disk full"), empty
  // while it writes. Once set it stays.
  const std::string& Ended() const { return ended_; }
  // The one line that says so, for the service's stderr.
  std::string EndedLine() const;

 private:
  enum class Kind {
    kFile,    // a regular file, seekable: a header with real sizes
    kFifo,    // a named pipe: readers come and go
    kStream,  // anything else that takes bytes in order (a character device)
  };

  PcmWriter(Format format, Kind kind, std::string path, int fd, uint64_t maxWavData);

  // Empties the file and writes its header; fails (and closes) when it cannot.
  Result<void> StartFile();
  void Connected();  // a stream's reader is there: what it gets first
  void TryConnect();
  bool StillThePipe() const;  // the open pipe is still the one at the path
  void WriteFile(const uint8_t* bytes, size_t size);
  void WriteStream(const uint8_t* bytes, size_t size);
  void Drain();
  void Disconnect();
  bool PatchHeader();
  void End(int error);

  const Format format_;
  const Kind kind_;
  const std::string path_;
  const uint64_t maxWavData_;
  int fd_ = -1;              // -1: a named pipe with no reader, or an ended output
  uint64_t dataBytes_ = 0;   // a file's bytes of samples written
  uint64_t streamBytes_ = 0; // a stream's bytes written since it was opened
  std::vector<uint8_t> bytes_;    // the samples of one Write, little-endian
  std::vector<uint8_t> pending_;  // a stream's bytes that its reader has not taken yet
  std::string ended_;
};

// The 44-byte header of a WAV file of 44.1 kHz 16-bit stereo holding
// `dataBytes` of samples; a stream of unknown length says 0xFFFFFFFF for
// both sizes, as streaming writers do.
void WavHeader(uint8_t header[44], uint64_t dataBytes, bool stream);

}  // namespace kesp::drive
