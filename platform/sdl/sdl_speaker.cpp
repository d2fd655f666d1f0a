#include "platform/sdl/sdl_speaker.h"

#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/stderr_muted.h"

namespace kesp {

namespace {

// Amplitude of the square wave: a quarter of full scale, loud enough to hear,
// far from clipping.
constexpr int16_t kAmplitude = 8192;

// The highest frequency sounded. Above hearing the PC speaker is inaudible;
// a sampled wave that high would fold back to an audible tone instead, so it
// is rendered as the silence it is heard as (the alarm's 30000 Hz gaps).
constexpr double kHighestAudibleHz = 20000;

}  // namespace

SdlSpeaker::SdlSpeaker() {
  std::string why;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
  } else {
    subsystem_ = true;
    std::lock_guard<std::mutex> device(deviceMutex_);
    // Only the one line below reaches stderr when no device opens.
    available_ = WithStderrMuted([&] { return OpenDevice(why); });
  }
  if (!available_) {
    std::fprintf(stderr, "kesp: no sound device (%s); the tones are silent.\n",
                 why.empty() ? "unknown reason" : why.c_str());
    return;
  }
  closer_ = std::thread([this] { CloseWhenQuiet(); });
}

SdlSpeaker::~SdlSpeaker() {
  if (closer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    closer_.join();
  }
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSpeaker::OpenDevice(std::string& why) {
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // about 11 ms a buffer: the click stays crisp
  want.callback = &SdlSpeaker::Callback;
  want.userdata = this;
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    why = SDL_GetError();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = id;
    rate_ = have.freq;
  }
  SDL_PauseAudioDevice(id, 0);
  changed_.notify_all();
  return true;
}

void SdlSpeaker::CloseWhenQuiet() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || (device_ != 0 && queue_.empty()); });
    if (ending_) return;
    const uint64_t seen = queued_;
    const bool woken = changed_.wait_for(lock, kQuietBeforeClosing,
                                         [&] { return ending_ || queued_ != seen || !queue_.empty(); });
    if (woken) continue;
    // The device is closed without mutex_ held: closing waits for the audio
    // thread, whose callback takes mutex_. Queue holds deviceMutex_ from the
    // check of the device to the entry's place in the queue, so that nothing
    // can be queued between the last look and the close.
    lock.unlock();
    {
      std::lock_guard<std::mutex> device(deviceMutex_);
      SDL_AudioDeviceID closing = 0;
      {
        std::lock_guard<std::mutex> again(mutex_);
        if (!ending_ && queue_.empty() && queued_ == seen) {
          closing = device_;
          device_ = 0;
        }
      }
      if (closing != 0) SDL_CloseAudioDevice(closing);
    }
    lock.lock();
  }
}

void SdlSpeaker::Queue(const ToneEntry& entry) {
  if (!available_ || entry.units <= 0) return;
  const double hz = entry.divisor > 0 ? static_cast<double>(kSpeakerClockHz) / entry.divisor : 0;
  std::lock_guard<std::mutex> device(deviceMutex_);
  if (device_ == 0) {
    // The device that opened before opens again at once; should it have gone
    // (unplugged, the sound server ended), the tones are silent from now on.
    std::string why;
    if (!OpenDevice(why)) {
      std::fprintf(stderr, "kesp: the sound device did not open again (%s); the tones are silent.\n",
                   why.c_str());
      available_ = false;
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) carry_ = 0;
    // Lengths are rounded to whole samples with the remainder carried on, so
    // that back-to-back entries keep their sum exact.
    const double exact = static_cast<double>(entry.units) * rate_ / kUnitsPerSecond + carry_;
    const int64_t samples = static_cast<int64_t>(std::llround(exact));
    carry_ = exact - static_cast<double>(samples);
    if (samples > 0) queue_.push_back({hz > kHighestAudibleHz ? 0 : hz, samples});
    ++queued_;
  }
  changed_.notify_all();
}

void SdlSpeaker::Stop() {
  if (!available_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    carry_ = 0;
  }
  changed_.notify_all();
}

bool SdlSpeaker::DeviceOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_ != 0;
}

bool SdlSpeaker::Busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty();
}

void SdlSpeaker::Callback(void* self, Uint8* stream, int len) {
  static_cast<SdlSpeaker*>(self)->Fill(reinterpret_cast<int16_t*>(stream),
                                       len / static_cast<int>(sizeof(int16_t)));
}

void SdlSpeaker::Fill(int16_t* out, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = 0;
  while (i < count && !queue_.empty()) {
    Pending& p = queue_.front();
    const double step = p.hz / rate_;
    while (i < count && p.samples > 0) {
      if (p.hz > 0) {
        out[i] = phase_ < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
        phase_ += step;
        phase_ -= std::floor(phase_);
      } else {
        out[i] = 0;
      }
      ++i;
      --p.samples;
    }
    if (p.samples == 0) {
      queue_.pop_front();
      phase_ = 0;  // every tone starts on a rising edge
      if (queue_.empty()) changed_.notify_all();
    }
  }
  for (; i < count; ++i) out[i] = 0;
}

}  // namespace kesp
