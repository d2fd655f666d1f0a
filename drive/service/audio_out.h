// Where the drive's audio goes. Every output pulls PCM from the engine at the
// pace of real time, so the play position moves as the music is heard.
#pragma once

#include <memory>
#include <string>

#include "drive/engine.h"
#include "platform/result.h"

namespace kesp::drive {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Stops pulling and releases the device or file; a WAV file gets its final
  // header here. Safe to call more than once.
  virtual void Stop() = 0;
};

// An opened output, and the one line to show with it when it is not quite
// what was asked for (empty when it is).
struct OpenedOutput {
  std::unique_ptr<AudioOutput> output;
  std::string warning;
};

// Opens the output named by `name`:
//  - "sdl": the desktop's sound device through SDL2 (44.1 kHz, 16-bit stereo).
//    When no device opens, a null output comes instead, with a warning that
//    says so, and the drive plays on silently.
//  - "null": real-time pace without a device.
//  - "wav:PATH": real-time pace, and every sample pair played from the disc is
//    appended to the WAV file PATH (created or truncated). Idle time is not
//    written, so the file holds exactly the audio the drive played. A file
//    that cannot grow (a full disk, a file size limit) ends the output with
//    one line on stderr and a note in the drive's status; the drive plays on.
//    When PATH is a named pipe, its readers get a WAV stream: one header, then
//    the samples, as `pipe:` writes them.
//  - "pipe:PATH": real-time pace, and the samples played, raw (little-endian
//    16-bit stereo at 44.1 kHz, no header), into the named pipe PATH (made
//    when missing): the feed of a Snapcast pipe stream. Never waits for a
//    reader: audio played while none is there is dropped, and a reader that
//    goes is no error. Nothing is written while the drive is stopped or
//    paused, so a reader hears silence then.
// Fails with the reason when the output cannot be made at all (a bad name, a
// WAV file that cannot be created, a pipe: PATH that is no pipe).
Result<OpenedOutput> OpenAudioOutput(const std::string& name, DriveEngine& engine);

// True when `name` is one of the forms OpenAudioOutput takes.
bool IsAudioOutputName(const std::string& name);

}  // namespace kesp::drive
