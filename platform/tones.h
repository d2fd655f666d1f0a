// The tone service: the click tune and the alarm's tones, turned into speaker
// entries (timer divisor, length in 1/22-tick units) and queued in order. It
// keeps its own account of when the queue will have sounded, by the clock, so
// the waiting rules hold the same with or without a sound device.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/service_result.h"
#include "platform/speaker.h"

namespace kesp {

// The button click: octave 6, note G, an eighteenth note.
constexpr std::string_view kClickTune = "o6g18";

// Frequency in hertz of note `semitone` (0 = C ... 11 = B) in octave 0-6.
int NoteFrequency(int octave, int semitone);

// Length in time units of a note of length `length` (4 = quarter) at `tempo`
// quarter notes a minute.
int64_t NoteUnits(int tempo, int length);

// The speaker divisor for `frequency` hertz, truncated.
int32_t ToneDivisor(int frequency);

// Turns a tune into speaker entries: O octave, L length, T tempo, notes A-G
// with # or + (sharp) or - (flat) and an optional length, P pause with its
// length, ML / MN / MS articulation (legato, normal 7/8, staccato 3/4).
// Blanks are skipped; any other text is refused and `out` is left empty.
[[nodiscard]] ServiceResult ParseTune(std::string_view tune, std::vector<ToneEntry>& out);

class Tones {
 public:
  Tones(Speaker& speaker, Clock& clock) : speaker_(speaker), clock_(clock) {}

  // Plays a tune after the tones already queued and waits until it has
  // sounded, its closing silence included.
  [[nodiscard]] ServiceResult PlayTune(std::string_view tune);

  // The button click: kClickTune, waited for (about 107 ms).
  void PlayClick();

  // Sounds `frequency` hertz (37 to 32767) for `ticks` PC ticks (0 or more,
  // fractions allowed, at most 65535): waits until the tones queued before it
  // have sounded, then returns while this one is still sounding, so that
  // consecutive calls play back to back. A length of 0 ends any sound at once
  // and queues nothing.
  [[nodiscard]] ServiceResult Sound(int frequency, double ticks);

  // The clock time (in units) at which everything queued will have sounded.
  int64_t QueueEnd() const { return queueEnd_; }

 private:
  // Appends an entry to the speaker's queue after everything queued before.
  void Enqueue(const ToneEntry& entry);
  // Waits until everything queued has sounded.
  void WaitForQueued();

  Speaker& speaker_;
  Clock& clock_;
  int64_t queueEnd_ = 0;
};

}  // namespace kesp
