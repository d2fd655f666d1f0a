// Sounds the button click twice, back to back, through the real speaker
// binding, so that a test can measure the PCM that SDL's audio driver wrote.
// Prints the sample rate the device took. Exit status 2 when no sound device
// opened.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_speaker.h"
#include "platform/tones.h"

int main() {
  int rate = 0;
  {
    kesp::SdlSpeaker speaker;
    if (speaker.silent()) return 2;
    std::vector<kesp::ToneEntry> click;
    if (kesp::ParseTune(kesp::kClickTune, click) != kesp::ServiceResult::kOk) return 1;
    for (int i = 0; i < 2; ++i) {
      for (const kesp::ToneEntry& e : click) speaker.Queue(e);
    }
    while (speaker.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rate = speaker.sampleRate();
    // Closing the device waits for SDL's audio thread, which writes out the
    // buffer that holds the end of the second click before it stops, however
    // late a busy machine runs it.
  }
  std::printf("%d\n", rate);
  return 0;
}
