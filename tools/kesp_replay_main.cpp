// kesp-replay: runs the player on the scripted binding with the drive engine
// in-process, following a script, and writes a log and screenshots.
//   kesp-replay [--disc demo|none|tracks:S,S,...|IMAGE.cue] [--time HH:MM:SS]
//               [--no-mouse] [--out DIR] SCRIPT|- [-- KESP-ARGUMENTS]
// Exit code: the player's; 2 for a bad command line or script (nothing has
// run then); 1 when the run could not write its log or shots.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/replay/runner.h"
#include "tools/replay/script.h"

namespace {

constexpr const char* kUsage =
    "usage: kesp-replay [--disc demo|none|tracks:S,S,...|IMAGE.cue] [--time HH:MM:SS]\n"
    "                   [--no-mouse] [--out DIR] SCRIPT|- [-- KESP-ARGUMENTS]\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "kesp-replay: %s\n%s", message.c_str(), kUsage);
  return 2;
}

bool ParseTime(const std::string& s, kesp::TimeOfDay& t) {
  int h = 0, m = 0, sec = 0;
  char c1 = 0, c2 = 0;
  std::istringstream in(s);
  if (!(in >> h >> c1 >> m >> c2 >> sec) || c1 != ':' || c2 != ':' || in.peek() != EOF) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59 || s.size() != 8) return false;
  t = kesp::TimeOfDay{h, m, sec, 0};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kesp::replay;
  ReplayOptions options;
  std::string scriptPath;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::printf("%s", kUsage);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kesp-replay (KESP) %s\n", KESP_VERSION);
      return 0;
    }
    if (arg == "--disc") {
      if (!value(options.disc)) return Usage("--disc needs a disc");
    } else if (arg == "--time") {
      std::string t;
      if (!value(t) || !ParseTime(t, options.start)) return Usage("--time needs HH:MM:SS");
    } else if (arg == "--no-mouse") {
      options.mouse = false;
    } else if (arg == "--out") {
      if (!value(options.outDir)) return Usage("--out needs a folder");
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg.size() > 1 && arg[0] == '-' ) {
      return Usage("unknown option " + std::string(arg));
    } else if (scriptPath.empty()) {
      scriptPath = arg;
    } else {
      return Usage("one script only (kesp's own arguments go after --)");
    }
  }
  if (i < argc && scriptPath.empty()) return Usage("no script");
  for (int first = i; i < argc; ++i) {
    if (i > first) options.commandTail += ' ';
    options.commandTail += argv[i];
  }
  if (scriptPath.empty()) return Usage("no script");

  std::string script;
  if (scriptPath == "-") {
    script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) return Usage("cannot read " + scriptPath);
    script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<Step> steps;
  std::string error;
  if (!ParseScript(script, steps, error)) {
    std::fprintf(stderr, "kesp-replay: %s: %s\n", scriptPath.c_str(), error.c_str());
    return 2;
  }
  struct stat st {};
  if (stat(options.outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Usage("no such folder: " + options.outDir);
  }
  // The disc is made once, here, so that a bad one is a bad command line.
  kesp::Result<std::unique_ptr<kesp::drive::DiscSource>> disc = MakeDisc(options.disc);
  if (!disc) return Usage("--disc " + options.disc + ": " + disc.error());

  const int code = RunReplay(options, steps, std::move(*disc), error);
  if (!error.empty()) std::fprintf(stderr, "kesp-replay: %s\n", error.c_str());
  return code;
}
