// The CD layer bound straight to a drive engine in the same process, with no
// socket in between: the drive of tests and kesp-replay is the very engine
// mscdex runs. Time passes only when the caller advances the engine
// (DriveEngine::Advance), which makes it a virtual clock.
#pragma once

#include "drive/engine.h"
#include "platform/multiplex.h"

namespace kesp::drive {

class EngineMultiplex : public kesp::Multiplex {
 public:
  // `engine` must outlive this binding.
  explicit EngineMultiplex(DriveEngine& engine) : engine_(engine) {}

  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory,
                   std::span<uint8_t> transfer) override;

  // Lets `seconds` of audio play (rounded down to whole sample pairs at
  // 44.1 kHz). Returns the pairs that came from the disc.
  uint64_t AdvanceSeconds(double seconds);

  DriveEngine& Engine() { return engine_; }

 private:
  DriveEngine& engine_;
};

}  // namespace kesp::drive
