/*
 * Lays queued tones end to end in virtual time.
 */
#include "platform/script/scripted_speaker.h"

#include <algorithm>

namespace kesp {

void ScriptedSpeaker::Queue(const ToneEntry& entry) {
  ToneRecord r;
  // With end_ at 80 and the clock at 50, the entry starts at 80.
  r.startUnits = std::max(end_, clock_.NowUnits());
  r.divisor = entry.divisor;
  r.frequencyHz = entry.divisor > 0 ? static_cast<double>(kSpeakerClockHz) / entry.divisor : 0.0;
  r.units = entry.units;
  end_ = r.startUnits + r.units;
  records_.push_back(r);
}

void ScriptedSpeaker::Stop() {
  end_ = clock_.NowUnits();
  ++stops_;
}

}  // namespace kesp
