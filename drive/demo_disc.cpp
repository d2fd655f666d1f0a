// The built-in demo disc: twelve pieces of music made by a small synthesizer.
//
// Nothing is rendered ahead: every frame is computed from its absolute frame
// number when it is read, so the disc costs a few kilobytes of tables however
// long it is, a read can start anywhere, and two reads of the same frames give
// the same samples. Each piece has its own key, tempo, chord progression,
// melody, lead timbre (two-operator FM), additive pad, bass line and drum
// pattern; it fades in and out and ends with two seconds of silence.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "drive/disc.h"

namespace kesp::drive {
namespace {

constexpr uint32_t kRate = 44100;             // samples per second
constexpr uint32_t kSineBits = 12;            // sine table of 4096 entries
constexpr uint32_t kSineShift = 32 - kSineBits;
constexpr double kTurn = 4294967296.0;        // one full turn of a 32-bit phase
constexpr uint32_t kIntroBars = 4;            // pad and bass alone
constexpr uint32_t kTrackGapSamples = 2 * kRate;   // silence at a track's end
constexpr uint32_t kFadeInSamples = kRate / 4;
constexpr uint32_t kFadeOutSamples = 6 * kRate;

// How one piece sounds. Degrees count from 0 (the tonic) in the piece's scale.
struct Style {
  uint32_t seconds;        // track length including the closing silence
  int tonic;               // MIDI note of the key's tonic, octave 3
  bool minor;
  uint32_t bpm;
  std::array<int, 4> progression;  // chord roots as scale degrees
  uint32_t barsPerChord;
  double leadRatio;        // FM modulator frequency over carrier frequency
  double leadIndex;        // FM modulation index at the note's start, radians
  double leadDecay;        // seconds for the lead's loudness to fall to 1/e
  int leadOctave;          // octaves above the pad
  double padH2, padH3;     // pad's second and third harmonics against the first
  uint16_t bassSteps;      // one bit per sixteenth of the bar: a bass note starts
  uint16_t kickSteps;
  uint16_t snareSteps;
  uint16_t hatSteps;
  double leadPan;          // -1 left .. 1 right
  double leadDensity;      // 0..1: how busy the melody is
  uint64_t seed;
};

// Sixteenth-step masks, bit i = step i of the bar.
constexpr uint16_t kFourOnFloor = 0x1111;
constexpr uint16_t kBackbeat = 0x1010;
constexpr uint16_t kEighths = 0x5555;
constexpr uint16_t kSixteenths = 0xFFFF;
constexpr uint16_t kOffbeats = 0x4444;

const std::array<Style, 12> kStyles = {{
    {195, 48, false, 112, {0, 4, 5, 3}, 1, 2.0, 1.2, 0.35, 1, 0.30, 0.10, 0x5151, kFourOnFloor, kBackbeat, kEighths, -0.35, 0.60, 11},
    {163, 57, true, 92, {0, 5, 2, 6}, 2, 1.0, 0.8, 0.60, 1, 0.50, 0.20, 0x0101, 0x0101, kBackbeat, kEighths, 0.40, 0.45, 23},
    {241, 55, false, 126, {0, 5, 3, 4}, 1, 3.5, 2.0, 0.25, 1, 0.20, 0.05, 0x1111, kFourOnFloor, kBackbeat, kOffbeats, 0.30, 0.55, 37},
    {108, 52, true, 76, {0, 3, 4, 0}, 2, 1.0, 0.4, 1.00, 1, 0.60, 0.30, 0x0001, 0x0001, 0x0100, kEighths, -0.25, 0.35, 41},
    {214, 50, false, 104, {5, 3, 0, 4}, 1, 2.0, 2.5, 0.20, 1, 0.25, 0.15, 0x2929, 0x0909, kBackbeat, kSixteenths, 0.25, 0.65, 53},
    {176, 54, true, 118, {0, 6, 5, 6}, 1, 1.0, 3.0, 0.15, 1, 0.35, 0.10, 0x5555, kFourOnFloor, kBackbeat, kSixteenths, -0.40, 0.70, 67},
    {287, 53, false, 98, {1, 4, 0, 0}, 1, 1.0, 1.0, 0.50, 1, 0.40, 0.25, 0x1515, 0x0101, kBackbeat, kEighths, 0.35, 0.50, 79},
    {139, 47, true, 132, {0, 3, 6, 2}, 1, 3.0, 1.5, 0.18, 2, 0.20, 0.20, 0x3333, kFourOnFloor, kBackbeat, kSixteenths, -0.30, 0.60, 83},
    {202, 46, false, 86, {0, 4, 5, 3}, 2, 4.0, 0.6, 0.80, 2, 0.45, 0.05, 0x0011, 0x0011, 0x1000, kEighths, 0.45, 0.40, 97},
    {95, 48, true, 140, {0, 5, 2, 6}, 1, 1.0, 2.0, 0.12, 1, 0.30, 0.30, 0x5555, kFourOnFloor, kBackbeat, kSixteenths, 0.30, 0.75, 101},
    {231, 51, false, 108, {0, 5, 3, 4}, 1, 2.0, 0.7, 0.45, 1, 0.50, 0.10, 0x1919, 0x0111, kBackbeat, kOffbeats, -0.35, 0.55, 113},
    {158, 50, true, 80, {0, 3, 6, 2}, 2, 1.5, 1.0, 0.70, 1, 0.55, 0.25, 0x0101, 0x0001, 0x0100, kEighths, 0.20, 0.40, 127},
}};

constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t Hash(uint64_t seed, uint64_t a, uint64_t b) { return Mix(Mix(seed ^ Mix(a)) + b); }

// Phase increment per sample for a MIDI note, in 1/2^32 turns.
uint32_t NoteIncrement(int midi) {
  const double hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  return static_cast<uint32_t>(hz / kRate * kTurn);
}

// A note being played by one voice over a stretch of samples. The note began
// at sample `start` (track-local) and lasts `length` samples; it rises over
// `attack`, falls exponentially, and is released linearly over `release`
// before its end so that the next note never starts on a click.
struct Note {
  bool on = false;
  uint64_t start = 0;
  uint32_t length = 0;
  uint32_t inc = 0;        // carrier phase per sample
  uint32_t modInc = 0;     // modulator phase per sample (FM voices)
  float amp = 0;
  float decayPerSample = 1;    // loudness factor per sample
  float index = 0;             // FM index at the note's start, radians
  float indexPerSample = 1;    // FM index factor per sample
  float h2 = 0, h3 = 0;        // harmonics (additive voices)
  float attack = 1, release = 1;
  float left = 1, right = 1;   // pan gains
  bool fm = false;
};

// The drums are the same every time they sound, so they are rendered once.
struct DrumKit {
  std::vector<float> kick, snare, hat;
};

DrumKit MakeDrumKit() {
  DrumKit kit;
  kit.kick.resize(kRate / 4);
  double phase = 0;
  for (size_t i = 0; i < kit.kick.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2 * std::numbers::pi * (45.0 + 120.0 * std::exp(-t / 0.03)) / kRate;
    kit.kick[i] = static_cast<float>(std::sin(phase) * std::exp(-t / 0.11) *
                                     std::min(1.0, i / 40.0));
  }
  kit.snare.resize(kRate / 5);
  uint64_t noise = 0x1234567;
  double toneSnare = 0;
  for (size_t i = 0; i < kit.snare.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    noise = Mix(noise);
    const double white = static_cast<double>(noise >> 11) / 4503599627370496.0 - 1.0;
    toneSnare += 2 * std::numbers::pi * 185.0 / kRate;
    kit.snare[i] = static_cast<float>((0.6 * white * std::exp(-t / 0.06) +
                                       0.5 * std::sin(toneSnare) * std::exp(-t / 0.04)) *
                                      std::min(1.0, i / 20.0));
  }
  kit.hat.resize(kRate / 16);
  double last = 0;
  for (size_t i = 0; i < kit.hat.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    noise = Mix(noise);
    const double white = static_cast<double>(noise >> 11) / 4503599627370496.0 - 1.0;
    kit.hat[i] = static_cast<float>((white - last) * 0.5 * std::exp(-t / 0.015));
    last = white;
  }
  return kit;
}

std::array<float, (1u << kSineBits)> MakeSine() {
  std::array<float, (1u << kSineBits)> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / table.size()));
  }
  return table;
}

class Piece {
 public:
  Piece(const Style& style, uint32_t frames)
      : style_(style),
        samples_(uint64_t{frames} * kSamplesPerFrame),
        audible_(samples_ > kTrackGapSamples ? samples_ - kTrackGapSamples : 0),
        stepLength_(static_cast<uint32_t>(std::lround(kRate * 60.0 / (style.bpm * 4.0)))),
        scale_(style.minor ? kMinor : kMajor) {}

  uint32_t StepLength() const { return stepLength_; }
  uint64_t AudibleSamples() const { return audible_; }

  // The voices sounding during step `step`, seen from sample `at` onward.
  struct Voices {
    std::array<Note, 3> pad;
    Note bass, lead;
    std::array<uint64_t, 4> kicks{}, snares{}, hats{};  // start samples of recent hits
    size_t kickCount = 0, snareCount = 0, hatCount = 0;
  };

  Voices VoicesAt(uint64_t step) const {
    Voices v;
    const uint64_t bar = step / 16;
    // Pad: the chord held for the whole span of the progression's chord.
    const uint64_t spanBars = style_.barsPerChord;
    const uint64_t spanStart = bar / spanBars * spanBars * 16 * stepLength_;
    const int degree = ChordDegree(bar);
    for (int i = 0; i < 3; ++i) {
      Note& n = v.pad[i];
      n.on = true;
      n.start = spanStart;
      n.length = static_cast<uint32_t>(spanBars * 16 * stepLength_);
      // A cent or two apart from the exact pitch keeps the three tones alive.
      n.inc = static_cast<uint32_t>(NoteIncrement(style_.tonic + 12 + Semitones(degree + 2 * i)) *
                                    (1.0 + 0.0007 * (i - 1)));
      n.amp = 0.075f;
      n.h2 = static_cast<float>(style_.padH2);
      n.h3 = static_cast<float>(style_.padH3);
      n.attack = 0.12f * kRate;
      n.release = 0.10f * kRate;
      n.decayPerSample = DecayFactor(4.0);
      const float pan = 0.6f * (i - 1);
      n.left = 1 - std::max(0.0f, pan);
      n.right = 1 + std::min(0.0f, pan);
    }
    const bool breakdown = bar >= kIntroBars && (bar - kIntroBars) % 16 >= 12;
    if (!breakdown) v.bass = BassNote(step);
    if (bar >= kIntroBars) {
      v.lead = LeadNote(step);
      // Drums: every hit whose sound may still ring during this step.
      for (uint64_t back = 0; back < 4 && back <= step; ++back) {
        const uint64_t s = step - back;
        const uint64_t sBar = s / 16;
        if (sBar < kIntroBars) break;
        const unsigned bit = static_cast<unsigned>(s % 16);
        const bool sBreak = (sBar - kIntroBars) % 16 >= 12;
        const uint64_t at = s * stepLength_;
        if (!sBreak && (style_.kickSteps >> bit & 1)) v.kicks[v.kickCount++] = at;
        if (!sBreak && (style_.snareSteps >> bit & 1)) v.snares[v.snareCount++] = at;
        if ((style_.hatSteps >> bit & 1) && back < 2) v.hats[v.hatCount++] = at;
      }
    }
    return v;
  }

 private:
  int ChordDegree(uint64_t bar) const {
    return style_.progression[bar / style_.barsPerChord % 4];
  }

  // Semitones above the tonic of a scale degree (degrees past 6 climb octaves).
  int Semitones(int degree) const {
    const int octave = degree >= 0 ? degree / 7 : (degree - 6) / 7;
    return 12 * octave + scale_[degree - 7 * octave];
  }

  float DecayFactor(double seconds) const {
    return static_cast<float>(std::exp(-1.0 / (seconds * kRate)));
  }

  bool BassOn(uint64_t step) const { return style_.bassSteps >> (step % 16) & 1; }

  Note BassNote(uint64_t step) const {
    Note n;
    uint64_t on = step;
    int back = 0;
    while (!BassOn(on)) {
      if (on == 0 || ++back > 4) return n;
      --on;
    }
    uint64_t next = on + 1;
    while (next - on < 4 && !BassOn(next)) ++next;
    const uint64_t bar = on / 16;
    // Every other note of a busy line steps to the fifth.
    const bool fifth = (on % 16) % 8 == 6 || (on % 16) == 14;
    n.on = true;
    n.start = on * stepLength_;
    n.length = static_cast<uint32_t>((next - on) * stepLength_);
    n.inc = NoteIncrement(style_.tonic - 12 + Semitones(ChordDegree(bar) + (fifth ? 4 : 0)));
    n.modInc = n.inc;
    n.fm = true;
    n.index = 1.6f;
    n.indexPerSample = DecayFactor(0.08);
    n.amp = 0.30f;
    n.attack = 0.004f * kRate;
    n.release = 0.012f * kRate;
    n.decayPerSample = DecayFactor(0.45);
    return n;
  }

  // The melody: a four-bar phrase that follows the chords, with a variation
  // every other sixteen bars. Strong steps carry notes more often than weak ones.
  bool LeadOn(uint64_t step) const {
    const uint64_t bar = step / 16;
    if (bar < kIntroBars) return false;
    const unsigned s = static_cast<unsigned>(step % 16);
    const uint64_t phrase = (bar % 4) + 4 * ((bar / 16) % 2);
    const double weight = s % 4 == 0 ? 0.9 : s % 2 == 0 ? 0.5 : 0.15;
    const double roll = static_cast<double>(Hash(style_.seed, phrase, s) % 1000) / 1000.0;
    return roll < weight * style_.leadDensity * 1.4;
  }

  Note LeadNote(uint64_t step) const {
    Note n;
    uint64_t on = step;
    int back = 0;
    while (!LeadOn(on)) {
      if (on == 0 || ++back > 6) return n;
      --on;
    }
    uint64_t next = on + 1;
    while (next - on < 6 && !LeadOn(next)) ++next;
    const uint64_t bar = on / 16;
    const unsigned s = static_cast<unsigned>(on % 16);
    const uint64_t phrase = (bar % 4) + 4 * ((bar / 16) % 2);
    const uint64_t pick = Hash(style_.seed + 1, phrase, s);
    // Mostly chord tones; now and then a neighbouring scale tone on a weak step.
    static constexpr std::array<int, 6> kChordTones = {0, 2, 4, 7, 2, 4};
    int degree = ChordDegree(bar) + kChordTones[pick % kChordTones.size()];
    if (s % 2 == 1 && (pick >> 16) % 3 == 0) degree += 1;
    if (degree > 9) degree -= 7;
    n.on = true;
    n.start = on * stepLength_;
    n.length = static_cast<uint32_t>((next - on) * stepLength_);
    n.inc = NoteIncrement(style_.tonic + 12 * (1 + style_.leadOctave) + Semitones(degree));
    n.modInc = static_cast<uint32_t>(n.inc * style_.leadRatio);
    n.fm = true;
    n.index = static_cast<float>(style_.leadIndex);
    n.indexPerSample = DecayFactor(style_.leadDecay * 0.6);
    n.amp = 0.17f;
    n.attack = 0.006f * kRate;
    n.release = 0.015f * kRate;
    n.decayPerSample = DecayFactor(style_.leadDecay);
    const float pan = static_cast<float>(style_.leadPan);
    n.left = 1 - std::max(0.0f, pan);
    n.right = 1 + std::min(0.0f, pan);
    return n;
  }

  const Style& style_;
  uint64_t samples_;
  uint64_t audible_;
  uint32_t stepLength_;
  std::array<int, 7> scale_;
};

class DemoDisc final : public DiscSource {
 public:
  DemoDisc() : sine_(MakeSine()), drums_(MakeDrumKit()) {
    toc_.first = 1;
    toc_.last = static_cast<uint8_t>(kStyles.size());
    uint32_t cursor = kLeadInFrames;
    for (size_t i = 0; i < kStyles.size(); ++i) {
      TocTrack t;
      t.number = static_cast<uint8_t>(i + 1);
      t.start = cursor;
      t.pregap = cursor;
      toc_.tracks.push_back(t);
      const uint32_t frames = kStyles[i].seconds * kFramesPerSecond;
      pieces_.emplace_back(kStyles[i], frames);
      cursor += frames;
    }
    toc_.leadOut = cursor;
  }

  const Toc& GetToc() const override { return toc_; }

  bool ReadAudio(uint32_t frame, uint32_t count, int16_t* out) override {
    for (uint32_t f = 0; f < count; ++f) {
      RenderFrame(frame + f, out + size_t{f} * kSamplesPerFrame * 2);
    }
    return true;
  }

  std::string Describe() const override { return "demo disc"; }

 private:
  void RenderFrame(uint32_t frame, int16_t* out) const {
    std::fill(out, out + kSamplesPerFrame * 2, int16_t{0});
    if (frame < toc_.tracks.front().start || frame >= toc_.leadOut) return;
    size_t index = 0;
    while (index + 1 < toc_.tracks.size() && toc_.tracks[index + 1].start <= frame) ++index;
    const Piece& piece = pieces_[index];
    const uint64_t first = uint64_t{frame - toc_.tracks[index].start} * kSamplesPerFrame;
    const uint64_t end = std::min(first + kSamplesPerFrame, piece.AudibleSamples());
    const uint32_t stepLength = piece.StepLength();
    float left[kSamplesPerFrame] = {};
    float right[kSamplesPerFrame] = {};
    // The frame splits into runs within which every voice holds still.
    for (uint64_t runStart = first; runStart < end;) {
      const uint64_t step = runStart / stepLength;
      const uint64_t runEnd = std::min(end, (step + 1) * stepLength);
      const Piece::Voices v = piece.VoicesAt(step);
      float* l = left + (runStart - first);
      float* r = right + (runStart - first);
      const uint32_t n = static_cast<uint32_t>(runEnd - runStart);
      for (const Note& note : v.pad) AddNote(note, runStart, n, l, r);
      AddNote(v.bass, runStart, n, l, r);
      AddNote(v.lead, runStart, n, l, r);
      for (size_t i = 0; i < v.kickCount; ++i) AddDrum(drums_.kick, v.kicks[i], 0.55f, 0.0f, runStart, n, l, r);
      for (size_t i = 0; i < v.snareCount; ++i) AddDrum(drums_.snare, v.snares[i], 0.30f, -0.1f, runStart, n, l, r);
      for (size_t i = 0; i < v.hatCount; ++i) AddDrum(drums_.hat, v.hats[i], 0.22f, 0.4f, runStart, n, l, r);
      runStart = runEnd;
    }
    const uint64_t audible = piece.AudibleSamples();
    for (uint64_t s = first; s < end; ++s) {
      const size_t i = static_cast<size_t>(s - first);
      float gain = 0.7f;
      if (s < kFadeInSamples) gain *= static_cast<float>(s) / kFadeInSamples;
      if (audible - s < kFadeOutSamples) gain *= static_cast<float>(audible - s) / kFadeOutSamples;
      out[2 * i] = ToSample(left[i] * gain);
      out[2 * i + 1] = ToSample(right[i] * gain);
    }
  }

  static int16_t ToSample(float x) {
    // Rounds half away from zero by a truncating conversion, a single
    // instruction where lroundf is a library call per sample.
    const float scaled = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
    return static_cast<int16_t>(scaled + std::copysign(0.5f, scaled));
  }

  float Sine(uint32_t phase) const { return sine_[phase >> kSineShift]; }

  // Adds `count` samples of `note` from track-local sample `at`. The envelope
  // and the FM index are computed exactly at the run's start and carried by a
  // per-sample factor inside it; since runs always start at the same samples,
  // every read renders the same values.
  void AddNote(const Note& note, uint64_t at, uint32_t count, float* l, float* r) const {
    if (!note.on || at < note.start || at >= note.start + note.length) return;
    const uint64_t age = at - note.start;
    uint32_t phase = static_cast<uint32_t>(age * note.inc);
    uint32_t modPhase = static_cast<uint32_t>(age * note.modInc);
    float decay = static_cast<float>(std::pow(note.decayPerSample, static_cast<double>(age)));
    float index = static_cast<float>(note.index * std::pow(note.indexPerSample, static_cast<double>(age)));
    constexpr float kRadiansToPhase = static_cast<float>(kTurn / (2 * std::numbers::pi));
    const uint64_t remaining = note.start + note.length - at;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, remaining));
    for (uint32_t i = 0; i < n; ++i) {
      const float a = static_cast<float>(age + i);
      const float left = static_cast<float>(remaining - i);
      const float env = decay * std::min(1.0f, a / note.attack) * std::min(1.0f, left / note.release);
      float value;
      if (note.fm) {
        const float offset = index * Sine(modPhase) * kRadiansToPhase;
        value = Sine(phase + static_cast<uint32_t>(static_cast<int64_t>(offset)));
        modPhase += note.modInc;
        index *= note.indexPerSample;
      } else {
        value = Sine(phase) + note.h2 * Sine(2 * phase) + note.h3 * Sine(3 * phase);
      }
      phase += note.inc;
      decay *= note.decayPerSample;
      const float s = value * env * note.amp;
      l[i] += s * note.left;
      r[i] += s * note.right;
    }
  }

  static void AddDrum(const std::vector<float>& sound, uint64_t hit, float amp, float pan,
                      uint64_t at, uint32_t count, float* l, float* r) {
    if (at < hit) return;
    const uint64_t offset = at - hit;
    if (offset >= sound.size()) return;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, sound.size() - offset));
    const float gl = amp * (1 - std::max(0.0f, pan));
    const float gr = amp * (1 + std::min(0.0f, pan));
    for (uint32_t i = 0; i < n; ++i) {
      const float s = sound[offset + i];
      l[i] += s * gl;
      r[i] += s * gr;
    }
  }

  Toc toc_;
  std::vector<Piece> pieces_;
  std::array<float, (1u << kSineBits)> sine_;
  DrumKit drums_;
};

}  // namespace

std::unique_ptr<DiscSource> MakeDemoDisc() { return std::make_unique<DemoDisc>(); }

}  // namespace kesp::drive
