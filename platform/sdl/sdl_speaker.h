// The real program's speaker: square waves through SDL2 audio. Without a
// sound device it carries on silently; the tone service keeps the timing by
// the clock either way.
//
// The sound device is open only while tones sound: a moment after the last
// one has played out it is closed, so that a silent player makes no wake-ups
// for an audio thread, and the next tone opens it again before it is queued.
#pragma once

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/speaker.h"

namespace kesp {

class SdlSpeaker : public Speaker {
 public:
  // How long the device stays open after the queue has run out: long enough
  // for the device's own buffers to be heard to their end, and for a run of
  // clicks to share one opening.
  static constexpr std::chrono::milliseconds kQuietBeforeClosing{500};

  // Opens the default audio device (SDL_AUDIODRIVER picks the driver). When
  // none opens, the speaker is silent and one line on stderr says so.
  SdlSpeaker();
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void Queue(const ToneEntry& entry) override;
  void Stop() override;

  bool silent() const { return !available_; }
  // The output format the device gave: samples a second; mono, signed 16-bit.
  int sampleRate() const { return rate_; }
  // True while queued entries have not all been played out.
  bool Busy();
  // True while the sound device is open.
  bool DeviceOpen();

 private:
  struct Pending {
    double hz;  // 0: silence
    int64_t samples;
  };
  static void Callback(void* self, Uint8* stream, int len);
  void Fill(int16_t* out, int count);
  // Opens the device and starts it; with deviceMutex_ held. False with the
  // reason in `why` when none opens.
  bool OpenDevice(std::string& why);
  // The closing thread: waits for the queue to run out and stay empty for
  // kQuietBeforeClosing, then closes the device; sleeps while it is closed.
  void CloseWhenQuiet();

  bool subsystem_ = false;
  bool available_ = false;  // a device opened once; it is opened again on demand
  // Held while the device opens or closes, and by Queue around both, so that
  // a tone never goes to a device on its way out. Taken before mutex_.
  std::mutex deviceMutex_;
  SDL_AudioDeviceID device_ = 0;  // written with both mutexes held; 0 while closed
  int rate_ = 0;
  std::mutex mutex_;  // guards the queue and the wave state; taken by the callback
  std::condition_variable changed_;  // the queue ran out, new entries came, or the speaker ends
  std::deque<Pending> queue_;
  uint64_t queued_ = 0;  // entries ever queued, so that the closer sees new ones
  bool ending_ = false;
  double carry_ = 0;  // the fraction of a sample the queue's lengths have run ahead by
  double phase_ = 0;  // 0..1 through the current period
  std::thread closer_;
};

}  // namespace kesp
