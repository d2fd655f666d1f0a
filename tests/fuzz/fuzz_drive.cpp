// libFuzzer target: arbitrary bytes as they could arrive on the service's
// socket. They are cut into frames as the server does, and every call frame
// goes to a drive engine that plays a little between calls, so frame
// decoding, request validation and the play engine all see hostile input.
// Control frames go through the verbs, and their answers must fit a frame.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drive/engine.h"
#include "drive/service/control.h"
#include "platform/wire/wire.h"
#include "tests/drive/fixture_disc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesp;
  drive::DriveEngine engine(drive::testing::MakeFixture(
      {{3, 0, true}, {2, 40, false}, {3, 75, true}}));
  std::span<const uint8_t> rest(data, size);
  std::vector<int16_t> pcm(2 * 1000);
  while (!rest.empty()) {
    wire::Frame frame;
    size_t used = 0;
    if (wire::DecodeFrame(rest, frame, used) != wire::DecodeResult::kOk) break;
    rest = rest.subspan(used);
    if (frame.type == wire::FrameType::kCall) {
      wire::CallMessage call;
      if (!wire::DecodeCall(frame.payload, call)) continue;
      MultiplexRegs regs{call.ax, call.bx, call.cx, call.dx, call.carry};
      engine.Interrupt2F(regs, call.memory, call.transfer);
      // The answer must still fit the frame it goes back in.
      if (wire::EncodeCall(call).size() > wire::kMaxPayload) __builtin_trap();
    } else if (frame.type == wire::FrameType::kControl) {
      wire::ControlMessage message;
      if (!wire::DecodeControl(frame.payload, message)) continue;
      // Track lists load for real; anything else fails the way a missing
      // image does, quoting its argument twice, so that long arguments make
      // answers longer than a frame.
      const drive::DiscLoader loader = [](const std::string& argument) -> Result<std::unique_ptr<drive::DiscSource>> {
        if (argument.rfind("tracks:", 0) == 0) return drive::LoadDisc(argument);
        return Failure{argument + ": cannot open the CUE sheet (" + argument + ")"};
      };
      const drive::ControlOutcome outcome = drive::HandleControl(engine, message, loader);
      // The answer fits its frame, decodes, and keeps the end of the text,
      // where the reason stands.
      const std::vector<uint8_t> bytes = wire::EncodeControlAnswer(outcome.answer);
      wire::ControlAnswer back;
      if (bytes.size() > wire::kMaxPayload || !wire::DecodeControlAnswer(bytes, back)) __builtin_trap();
      if (back.ok != outcome.answer.ok) __builtin_trap();
      const std::string& text = outcome.answer.text;
      const size_t tail = std::min<size_t>(text.size(), 64);
      if (back.text.size() < tail || back.text.compare(back.text.size() - tail, tail, text, text.size() - tail,
                                                       tail) != 0)
        __builtin_trap();
    }
    // Some time passes between two requests; the amount comes from the input.
    const size_t pairs = frame.payload.empty() ? 0 : frame.payload[0] * 3u;
    engine.Pull(pcm.data(), pairs);
  }
  return 0;
}
