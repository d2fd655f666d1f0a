/*
 * Forwards multiplex calls unchanged to the engine and converts seconds into sample pairs for it
 * to play.
 */
#include "drive/inprocess_multiplex.h"

namespace kesp::drive {

void EngineMultiplex::Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory,
                                  std::span<uint8_t> transfer) {
  engine_.Interrupt2F(regs, memory, transfer);
}

uint64_t EngineMultiplex::AdvanceSeconds(double seconds) {
  // Negated so that NaN also returns 0, since converting NaN to an integer is undefined.
  if (!(seconds > 0)) return 0;
  return engine_.Advance(static_cast<uint64_t>(seconds * 44100.0));
}

}  // namespace kesp::drive
