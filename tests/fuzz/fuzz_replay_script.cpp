// libFuzzer target: arbitrary bytes as a kesp-replay script. A script the
// parser takes gives steps that each stand on a line of the script, in order,
// with what their kind needs; one it refuses says at which line and why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/replay/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kesp::replay::Step;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  std::vector<Step> steps;
  std::string error;
  if (!kesp::replay::ParseScript(script, steps, error)) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  size_t lines = 1;
  for (char c : script) lines += c == '\n';
  int last = 0;
  for (const Step& s : steps) {
    if (s.line < 1 || static_cast<size_t>(s.line) > lines || s.line <= last) __builtin_trap();
    last = s.line;
    if (s.kind == Step::Kind::kWait && !(s.seconds >= 0)) __builtin_trap();
    if (s.kind == Step::Kind::kKey && s.key.empty()) __builtin_trap();
    if ((s.kind == Step::Kind::kInsert || s.kind == Step::Kind::kShot) && s.text.empty()) __builtin_trap();
  }
  return 0;
}
