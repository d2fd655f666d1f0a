#include "drive/service/audio_out.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "drive/service/pcm_writer.h"
#include "platform/stderr_muted.h"

namespace kesp::drive {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
// The paced outputs pull 50 ms at a time: fine enough for the Q-channel the
// player reads in whole seconds, coarse enough to wake only 20 times a second.
constexpr size_t kChunkPairs = kSampleRate / 20;

// Pulls the engine at real-time pace on its own thread, and hands what it
// played to a writer, if any. While the drive is idle the thread sleeps on
// the engine until a play starts, so an idle service takes no CPU at all.
// A writer that ends early (a full disk) leaves the pace as it is: the drive
// plays on as with the null output.
class PacedOutput : public AudioOutput {
 public:
  PacedOutput(DriveEngine& engine, std::unique_ptr<PcmWriter> writer)
      : engine_(engine), writer_(std::move(writer)), thread_([this] { Run(); }) {}

  ~PacedOutput() override { Stop(); }

  void Stop() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    engine_.Wake();
    thread_.join();
    if (writer_) writer_->Close();
  }

 private:
  void Run() {
    std::vector<int16_t> buffer(kChunkPairs * kChannels);
    const auto chunk = std::chrono::microseconds(1'000'000LL * kChunkPairs / kSampleRate);
    while (!quit_) {
      engine_.WaitUntilPlaying(quit_);
      auto next = std::chrono::steady_clock::now();
      while (!quit_) {
        const size_t played = engine_.Pull(buffer.data(), kChunkPairs);
        Write(buffer.data(), played);
        if (played < kChunkPairs) break;  // paused, stopped or at the end of the range
        next += chunk;
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, next, [this] { return quit_.load(); });
      }
      if (writer_) writer_->Idle();
      TellIfEnded();
    }
  }

  void Write(const int16_t* pcm, size_t pairs) {
    if (!writer_) return;
    writer_->Write(pcm, pairs);
    TellIfEnded();
  }

  // Says once, on stderr and in the drive's status, that the output ended.
  void TellIfEnded() {
    if (told_ || !writer_ || writer_->Ended().empty()) return;
    told_ = true;
    const std::string line = writer_->EndedLine() + "\n";
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
      // A detached service's stderr is /dev/null; the status still says it.
    }
    engine_.SetOutputEnded(writer_->Ended());
  }

  DriveEngine& engine_;
  std::unique_ptr<PcmWriter> writer_;
  bool told_ = false;  // the output thread's own
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> quit_{false};
  std::thread thread_;  // last: starts once the members above exist
};

// The desktop's sound device: SDL's audio thread calls back for PCM and the
// engine fills it. SDL 2 keeps that thread waking up for every buffer even
// while the device is paused, so the device is open only while the drive
// plays: a thread of this output opens it when a play starts and closes it
// once the drive has gone quiet, and the idle service does not wake at all.
class SdlOutput : public AudioOutput {
 public:
  explicit SdlOutput(DriveEngine& engine) : engine_(engine) {}
  ~SdlOutput() override { Stop(); }

  // Opens the device once, so that a missing one is known at start-up, and
  // hands it to the thread that closes it while the drive is idle.
  Result<void> Open() {
    // Only the one line the service prints itself reaches stderr.
    if (Result<void> opened = WithStderrMuted([&] { return InitAndOpen(); }); !opened) return opened;
    thread_ = std::thread([this] { Run(); });
    return {};
  }

  void Stop() override {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        quit_ = true;
      }
      quiet_.notify_all();
      engine_.Wake();
      thread_.join();
    }
    CloseDevice();
    if (initialised_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      initialised_ = false;
    }
  }

 private:
  // Callbacks in a row that found the drive idle before the device closes:
  // the second one comes after the last sound was handed to the device, so
  // the end of a track is not cut off, and a stop followed at once by a play
  // keeps the device open.
  static constexpr int kQuietCallbacks = 2;

  Result<void> Init() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Failure{SDL_GetError()};
    initialised_ = true;
    return {};
  }

  // SDL's audio (unless it is up already) and the device.
  Result<void> InitAndOpen() {
    if (!initialised_) {
      if (Result<void> init = Init(); !init) return init;
    }
    return OpenDevice();
  }

  Result<void> OpenDevice() {
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = 2048;  // about 46 ms a callback
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    quietCallbacks_ = 0;
    // No changes allowed: SDL converts to whatever the device needs, so the
    // callback always gets 44.1 kHz 16-bit stereo.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      Failure failure{SDL_GetError()};
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      initialised_ = false;
      return failure;
    }
    SDL_PauseAudioDevice(device_, 0);
    return {};
  }

  void CloseDevice() {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // joins SDL's audio thread
      device_ = 0;
    }
  }

  void Run() {
    while (!quit_) {
      {
        std::unique_lock lock(mutex_);
        quiet_.wait(lock, [this] { return quit_.load() || quietCallbacks_ >= kQuietCallbacks; });
      }
      CloseDevice();
      engine_.WaitUntilPlaying(quit_);
      if (quit_) break;
      // The device can have gone since start-up (a headset unplugged): the
      // drive then plays on unheard, at real-time pace, as with no device.
      if (!WithStderrMuted([&] { return InitAndOpen(); })) PlayUnheard();
    }
  }

  // Without a device the drive still has to move on in real time, as the
  // null output moves it, until it stops or the output ends.
  void PlayUnheard() {
    std::vector<int16_t> sink(kChunkPairs * kChannels);
    auto next = std::chrono::steady_clock::now();
    while (!quit_ && engine_.Pull(sink.data(), kChunkPairs) == kChunkPairs) {
      next += std::chrono::microseconds(1'000'000LL * kChunkPairs / kSampleRate);
      std::unique_lock lock(mutex_);
      quiet_.wait_until(lock, next, [this] { return quit_.load(); });
    }
    std::lock_guard lock(mutex_);
    quietCallbacks_ = kQuietCallbacks;
  }

  static void Callback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlOutput*>(user);
    const size_t pairs = static_cast<size_t>(length) / (kChannels * sizeof(int16_t));
    const size_t played = self->engine_.Pull(reinterpret_cast<int16_t*>(stream), pairs);
    std::lock_guard lock(self->mutex_);
    self->quietCallbacks_ = played == 0 ? self->quietCallbacks_ + 1 : 0;
    if (self->quietCallbacks_ >= kQuietCallbacks) self->quiet_.notify_all();
  }

  DriveEngine& engine_;
  SDL_AudioDeviceID device_ = 0;  // 0 while the drive is idle
  bool initialised_ = false;
  std::mutex mutex_;
  std::condition_variable quiet_;
  int quietCallbacks_ = 0;        // guarded by mutex_
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace

namespace {

// The writer an output name asks for: "wav:PATH" or "pipe:PATH".
bool WriterFor(const std::string& name, PcmWriter::Format& format, std::string& path) {
  for (const auto& [prefix, f] : {std::pair{"wav:", PcmWriter::Format::kWav}, std::pair{"pipe:", PcmWriter::Format::kRaw}}) {
    const std::string p(prefix);
    if (name.size() > p.size() && name.compare(0, p.size(), p) == 0) {
      format = f;
      path = name.substr(p.size());
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsAudioOutputName(const std::string& name) {
  PcmWriter::Format format;
  std::string path;
  return name == "sdl" || name == "null" || WriterFor(name, format, path);
}

Result<OpenedOutput> OpenAudioOutput(const std::string& name, DriveEngine& engine) {
  if (name == "null") return OpenedOutput{std::make_unique<PacedOutput>(engine, nullptr), ""};
  PcmWriter::Format format;
  std::string path;
  if (WriterFor(name, format, path)) {
    Result<std::unique_ptr<PcmWriter>> writer = PcmWriter::Open(format, path);
    if (!writer) return Failure{writer.error()};
    return OpenedOutput{std::make_unique<PacedOutput>(engine, std::move(writer).value()), ""};
  }
  if (name == "sdl") {
    auto sdl = std::make_unique<SdlOutput>(engine);
    const Result<void> opened = sdl->Open();
    if (opened) return OpenedOutput{std::move(sdl), ""};
    return OpenedOutput{std::make_unique<PacedOutput>(engine, nullptr),
                        "mscdex: no audio device (" + opened.error() + "), playing without sound"};
  }
  return Failure{"unknown audio output: " + name};
}

}  // namespace kesp::drive
