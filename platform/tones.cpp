/*
 * Turns tune text and single tones into speaker entries, while queueEnd_ tracks when the last of
 * them will have sounded. PlayTune parses the whole tune before it touches the speaker, then waits
 * for earlier tones, queues its entries and waits again. Sound waits only for what came before it.
 * Both add entries through Enqueue, which keeps queueEnd_ in step with the speaker.
 */
#include "platform/tones.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kesp {

namespace {

// The notes of octave 6, C to B, in hertz.
constexpr int kOctave6[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                              5920, 6272, 6645, 7040, 7459, 7902};

// Semitones of the note letters A-G counted from C.
constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

// Reads an unsigned decimal number at `pos`; false when there is none.
bool ReadNumber(std::string_view s, size_t& pos, int& value) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
  long v = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    v = v * 10 + (s[pos] - '0');
    // Checked after each digit, so a long run of digits cannot overflow v.
    if (v > 100000) return false;
    ++pos;
  }
  value = static_cast<int>(v);
  return true;
}

// The longest tone Sound takes, in ticks.
constexpr double kMaxSoundTicks = 65535;

}  // namespace

// Each octave down halves the table's value: semitone 1 in octave 5 is 4435 >> 1 = 2217, plus the
// lost bit, 2218.
int NoteFrequency(int octave, int semitone) {
  const int f = kOctave6[semitone];
  const int shift = 6 - octave;
  // Octave 6 must leave here, as the rounding below would shift by -1.
  if (shift <= 0) return f;
  // Rounded up when the last bit shifted out is 1.
  return (f >> shift) + ((f >> (shift - 1)) & 1);
}

// At tempo 120 a quarter note is 96000 / 480 = 200 units.
int64_t NoteUnits(int tempo, int length) { return 96000 / (static_cast<int64_t>(tempo) * length); }

int32_t ToneDivisor(int frequency) { return kSpeakerClockHz / frequency; }

ServiceResult ParseTune(std::string_view tune, std::vector<ToneEntry>& out) {
  out.clear();
  std::vector<ToneEntry> entries;
  // Every tune starts from these defaults; nothing carries over from the one before.
  int octave = 4, length = 4, tempo = 120;
  int numerator = 7, denominator = 8;  // normal articulation
  size_t pos = 0;
  auto fail = [&] { return ServiceResult::kIllegalFunctionCall; };
  while (pos < tune.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(tune[pos++])));
    int n = 0;
    if (c == ' ') continue;
    if (c == 'O' || c == 'L' || c == 'T') {
      if (!ReadNumber(tune, pos, n)) return fail();
      if (c == 'O') {
        if (n > 6) return fail();
        octave = n;
      } else if (c == 'L') {
        if (n < 1 || n > 64) return fail();
        length = n;
      } else {
        if (n < 32 || n > 255) return fail();
        tempo = n;
      }
    } else if (c == 'M') {
      if (pos >= tune.size()) return fail();
      const char m = static_cast<char>(std::toupper(static_cast<unsigned char>(tune[pos++])));
      if (m == 'L') {
        numerator = denominator = 1;
      } else if (m == 'N') {
        numerator = 7, denominator = 8;
      } else if (m == 'S') {
        numerator = 3, denominator = 4;
      } else {
        return fail();
      }
    } else if (c == 'P') {
      if (!ReadNumber(tune, pos, n) || n < 1 || n > 64) return fail();
      entries.push_back({0, NoteUnits(tempo, n)});
    } else if (c >= 'A' && c <= 'G') {
      int semitone = kLetterSemitone[c - 'A'];
      int noteOctave = octave;
      if (pos < tune.size() && (tune[pos] == '#' || tune[pos] == '+')) {
        ++semitone, ++pos;
      } else if (pos < tune.size() && tune[pos] == '-') {
        --semitone, ++pos;
      }
      // B sharp becomes C an octave up and C flat becomes B an octave down, so the range is
      // checked only after this step.
      if (semitone > 11) semitone -= 12, ++noteOctave;
      if (semitone < 0) semitone += 12, --noteOctave;
      if (noteOctave < 0 || noteOctave > 6) return fail();
      int noteLength = length;
      size_t save = pos;
      if (ReadNumber(tune, pos, n)) {
        if (n < 1 || n > 64) return fail();
        noteLength = n;
      } else {
        // ReadNumber may have skipped blanks or stopped inside a number above 100000; from here
        // the main loop reads that text again and refuses such a number.
        pos = save;
      }
      // The click has 96000 / 2160 = 44 units: 44 * 7 / 8 = 38 sounded and 44 / 8 * 1 = 5 silent,
      // 43 in all.
      const int64_t units = NoteUnits(tempo, noteLength);
      // Sounded and silent parts are each truncated on their own.
      const int64_t sounded = units * numerator / denominator;
      const int64_t silent = units / denominator * (denominator - numerator);
      entries.push_back({ToneDivisor(NoteFrequency(noteOctave, semitone)), sounded});
      if (silent > 0) entries.push_back({0, silent});
    } else {
      return fail();
    }
  }
  out = std::move(entries);
  return ServiceResult::kOk;
}

void Tones::WaitForQueued() {
  while (clock_.NowUnits() < queueEnd_) clock_.WaitUntil(queueEnd_);
}

void Tones::Enqueue(const ToneEntry& entry) {
  // An idle queue counts from now, a busy one from its end: with the end at 100 and the clock at
  // 250, 44 units give 294.
  queueEnd_ = std::max(queueEnd_, clock_.NowUnits()) + entry.units;
  speaker_.Queue(entry);
}

ServiceResult Tones::PlayTune(std::string_view tune) {
  std::vector<ToneEntry> entries;
  const ServiceResult r = ParseTune(tune, entries);
  if (r != ServiceResult::kOk) return r;
  WaitForQueued();
  for (const ToneEntry& e : entries) Enqueue(e);
  WaitForQueued();
  return ServiceResult::kOk;
}

// The click is a fixed tune that always parses.
void Tones::PlayClick() { (void)PlayTune(kClickTune); }

ServiceResult Tones::Sound(int frequency, double ticks) {
  // The negated comparison also refuses NaN.
  if (frequency < 37 || frequency > 32767 || !(ticks >= 0) || ticks > kMaxSoundTicks) {
    return ServiceResult::kIllegalFunctionCall;
  }
  if (ticks == 0) {
    speaker_.Stop();
    // Without this, later calls would wait for tones that Stop has dropped.
    queueEnd_ = clock_.NowUnits();
    return ServiceResult::kOk;
  }
  const int64_t units = std::llround(ticks * kUnitsPerTick);
  // A length that rounds to 0 units queues nothing, yet unlike a length of 0 it does not stop the
  // sound.
  if (units <= 0) return ServiceResult::kOk;
  // The tones queued before this one sound out first; this one then plays on
  // while the caller goes on.
  WaitForQueued();
  Enqueue({ToneDivisor(frequency), units});
  return ServiceResult::kOk;
}

}  // namespace kesp
