// kesp-request: sends one device request to the drive service and says how
// the drive answered, for the bench scripts that set the service playing,
// pausing or going on before they measure it.
//
//   kesp-request play START COUNT   PLAY AUDIO from Red Book frame START
//                                   (150 is the disc's first) for COUNT frames
//   kesp-request stop               STOP AUDIO (pauses a playing drive)
//   kesp-request resume             RESUME AUDIO
//
// The request goes the way the player's own does: the CD layer's transport
// finds the drive through the extension and builds the request with the
// device request's builders, and the player's socket client carries it to the
// service at $KESP_MSCDEX_SOCKET (or wherever the socket's rules put it).
// Exit status 0 when the drive did it, 1 when it refused it or no service
// answered, 2 for a command line it cannot read.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cd/mscdex.h"
#include "platform/device_request.h"
#include "platform/red_book.h"
#include "platform/wire/socket_multiplex.h"
#include "platform/wire/wire.h"

namespace {

using namespace kesp;

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fputs("usage: kesp-request play START COUNT | stop | resume\n"
             "  START and COUNT in Red Book frames (75 a second; 150 is the disc's first frame)\n",
             stderr);
  return kUsage;
}

// A whole decimal number that fills `text` and fits in 32 bits.
bool ReadFrames(std::string_view text, uint32_t& out) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && at == end && !text.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view what = argv[1];
  uint32_t start = 0, count = 0;
  if (what == "play") {
    if (argc != 4) return Usage();
    if (!ReadFrames(argv[2], start) || !ReadFrames(argv[3], count)) {
      std::fprintf(stderr, "kesp-request: START and COUNT must be whole numbers of frames, not \"%s\" \"%s\"\n",
                   argv[2], argv[3]);
      return kUsage;
    }
  } else if (what == "stop" || what == "resume") {
    if (argc != 2) return Usage();
  } else {
    std::fprintf(stderr, "kesp-request: no request \"%s\"\n", argv[1]);
    return Usage();
  }

  SocketMultiplex multiplex;
  MscdexTransport transport(multiplex);
  if (transport.FindDrives() != 0) {
    std::fprintf(stderr, "kesp-request: no drive service answers at %s\n", wire::SocketPath().c_str());
    return kRefused;
  }
  const uint8_t subunit = transport.Subunit();
  int16_t result = 0;
  if (what == "play")
    result = transport.SendPlayAudio(subunit, FramesToMsf(start), count, kRedBookAddressing);
  else if (what == "stop")
    result = transport.SendStopAudio(subunit);
  else
    result = transport.SendResumeAudio(subunit);
  if (result != 0) {
    std::fprintf(stderr, "kesp-request: the drive refused %s: error %d (status word %04X)\n", argv[1], result,
                 transport.State().lastStatus);
    return kRefused;
  }
  return kDone;
}
