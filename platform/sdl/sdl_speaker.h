// The real program's speaker: square waves through SDL2 audio. Without a
// sound device it carries on silently; the tone service keeps the timing by
// the clock either way.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/speaker.h"

namespace kesp {

class SdlSpeaker : public Speaker {
 public:
  // Opens the default audio device (SDL_AUDIODRIVER picks the driver). When
  // none opens, the speaker is silent and one line on stderr says so.
  SdlSpeaker();
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void Queue(const ToneEntry& entry) override;
  void Stop() override;

  bool silent() const { return device_ == 0; }
  // The output format the device gave: samples a second; mono, signed 16-bit.
  int sampleRate() const { return rate_; }
  // True while queued entries have not all been played out.
  bool Busy();

 private:
  struct Pending {
    double hz;  // 0: silence
    int64_t samples;
  };
  static void Callback(void* self, Uint8* stream, int len);
  void Fill(int16_t* out, int count);

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  int rate_ = 0;
  std::mutex mutex_;  // guards the queue and the wave state; taken by the callback
  std::deque<Pending> queue_;
  double carry_ = 0;  // the fraction of a sample the queue's lengths have run ahead by
  double phase_ = 0;  // 0..1 through the current period
};

}  // namespace kesp
