#include "drive/service/audio_out.h"
#include "platform/little_endian.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/stderr_muted.h"

namespace kesp::drive {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
// The paced outputs pull 50 ms at a time: fine enough for the Q-channel the
// player reads in whole seconds, coarse enough to wake only 20 times a second.
constexpr size_t kChunkPairs = kSampleRate / 20;

// A WAV file of 16-bit stereo PCM whose sizes are patched in whenever the
// drive goes idle and on close, so the file is valid between plays too.
class WavWriter {
 public:
  bool Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    WriteHeader();
    return std::ferror(file_) == 0;
  }

  void Append(const int16_t* pcm, size_t pairs) {
    if (!file_ || pairs == 0) return;
    bytes_.resize(pairs * kChannels * 2);
    // WAV is little-endian whatever the host is.
    for (size_t i = 0; i < pairs * kChannels; ++i) {
      const uint16_t v = static_cast<uint16_t>(pcm[i]);
      bytes_[2 * i] = static_cast<uint8_t>(v & 0xFF);
      bytes_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    dataBytes_ += std::fwrite(bytes_.data(), 1, bytes_.size(), file_);
  }

  void Finish() {
    if (!file_) return;
    const long end = std::ftell(file_);
    WriteHeader();
    std::fseek(file_, end, SEEK_SET);
    std::fflush(file_);
  }

  void Close() {
    if (!file_) return;
    Finish();
    std::fclose(file_);
    file_ = nullptr;
  }

  ~WavWriter() { Close(); }

 private:
  void WriteHeader() {
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    StoreLe32(h + 4, static_cast<uint32_t>(36 + dataBytes_));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    StoreLe32(h + 16, 16);
    StoreLe16(h + 20, 1);  // PCM
    StoreLe16(h + 22, kChannels);
    StoreLe32(h + 24, kSampleRate);
    StoreLe32(h + 28, kSampleRate * kChannels * 2);
    StoreLe16(h + 32, kChannels * 2);
    StoreLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    StoreLe32(h + 40, static_cast<uint32_t>(dataBytes_));
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof(h), file_);
  }

  std::FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
  std::vector<uint8_t> bytes_;
};

// Pulls the engine at real-time pace on its own thread. While the drive is
// idle the thread sleeps on the engine until a play starts, so an idle service
// takes no CPU at all.
class PacedOutput : public AudioOutput {
 public:
  PacedOutput(DriveEngine& engine, std::unique_ptr<WavWriter> wav)
      : engine_(engine), wav_(std::move(wav)), thread_([this] { Run(); }) {}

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
    if (wav_) wav_->Close();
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
        if (wav_) wav_->Append(buffer.data(), played);
        if (played < kChunkPairs) break;  // paused, stopped or at the end of the range
        next += chunk;
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, next, [this] { return quit_.load(); });
      }
      if (wav_) wav_->Finish();
    }
  }

  DriveEngine& engine_;
  std::unique_ptr<WavWriter> wav_;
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
  bool Open(std::string& error) {
    // Only the one line the service prints itself reaches stderr.
    if (!WithStderrMuted([&] { return Init(error) && OpenDevice(error); })) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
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

  bool Init(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    initialised_ = true;
    return true;
  }

  bool OpenDevice(std::string& error) {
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
      error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      initialised_ = false;
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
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
      std::string error;
      // The device can have gone since start-up (a headset unplugged): the
      // drive then plays on unheard, at real-time pace, as with no device.
      if (!WithStderrMuted([&] { return (initialised_ || Init(error)) && OpenDevice(error); }))
        PlayUnheard();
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

bool IsAudioOutputName(const std::string& name) {
  return name == "sdl" || name == "null" || (name.rfind("wav:", 0) == 0 && name.size() > 4);
}

std::unique_ptr<AudioOutput> OpenAudioOutput(const std::string& name, DriveEngine& engine,
                                             std::string& warning, std::string& error) {
  if (name == "null") return std::make_unique<PacedOutput>(engine, nullptr);
  if (name.rfind("wav:", 0) == 0 && name.size() > 4) {
    auto wav = std::make_unique<WavWriter>();
    if (!wav->Open(name.substr(4), error)) return nullptr;
    return std::make_unique<PacedOutput>(engine, std::move(wav));
  }
  if (name == "sdl") {
    auto sdl = std::make_unique<SdlOutput>(engine);
    std::string why;
    if (sdl->Open(why)) return sdl;
    warning = "mscdex: no audio device (" + why + "), playing without sound";
    return std::make_unique<PacedOutput>(engine, nullptr);
  }
  error = "unknown audio output: " + name;
  return nullptr;
}

}  // namespace kesp::drive
