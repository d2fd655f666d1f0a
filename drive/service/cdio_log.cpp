#include "drive/service/cdio_log.h"

#include <cdio/logging.h>
#include <unistd.h>

#include "platform/printable_text.h"
#include "platform/wire/wire.h"

namespace kesp::drive {

namespace {

// A drive that fails keeps failing on every request; its messages must not
// grow the log without bound.
constexpr size_t kMaxLine = 512;

void ToStderr(cdio_log_level_t level, const char message[]) {
  if (level < cdio_loglevel_default) return;
  const std::string line = CdioLogLine(message) + "\n";
  // One write, so that the line is never torn by another thread's output.
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nowhere else to say it.
  }
}

}  // namespace

std::string CdioLogLine(const char* message) {
  return wire::FitText("mscdex: libcdio: " + PrintableText(message != nullptr ? message : ""), kMaxLine);
}

void RouteCdioLog() { cdio_log_set_handler(ToStderr); }

}  // namespace kesp::drive
