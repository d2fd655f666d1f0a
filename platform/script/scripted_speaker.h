// The scripted binding's speaker: records every entry it is given with the
// virtual time at which it starts sounding.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace kesp {

struct ToneRecord {
  int64_t startUnits = 0;  // virtual time the entry starts to sound, in 1/22 tick
  int32_t divisor = 0;     // 0 for silence
  double frequencyHz = 0;  // what the speaker sounds: 1193180 / divisor, 0 for silence
  int64_t units = 0;       // length in 1/22 tick
};

class ScriptedSpeaker : public Speaker {
 public:
  explicit ScriptedSpeaker(const Clock& clock) : clock_(clock) {}

  void Queue(const ToneEntry& entry) override;
  void Stop() override;

  const std::vector<ToneRecord>& records() const { return records_; }
  int stops() const { return stops_; }
  void ClearRecords() { records_.clear(); }

 private:
  const Clock& clock_;
  std::vector<ToneRecord> records_;
  int64_t end_ = 0;  // virtual time at which everything queued has sounded
  int stops_ = 0;
};

}  // namespace kesp
