// The drive service. It owns the disc, answers the player's device
// requests over its socket and plays the audio by itself, so the disc plays on
// after the player has ended. Like its DOS namesake it goes resident: it
// binds its socket, says what it serves, and returns to the shell.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "drive/service/mscdex.h"

#include <mutex>

#include "drive/drive_watch.h"
#include "drive/engine.h"
#include "drive/service/audio_out.h"
#include "drive/service/cdio_log.h"
#include "drive/service/control.h"
#include "drive/service/drive_events.h"
#include "drive/service/mpris.h"
#include "drive/service/server.h"
#include "drive/service/settings.h"
#include "drive/service/titles.h"
#include "platform/child_pipe.h"
#include "platform/printable_text.h"
#include "platform/wire/wire.h"

namespace kesp::drive {
namespace {

constexpr const char* kUsage =
    "usage: mscdex [--foreground] [--audio sdl|null|wav:PATH|pipe:PATH] [--lookup]\n"
    "              [--musicbrainz-server URL] [--coverart-server URL]\n"
    "              [IMAGE.cue | ALBUM-FOLDER | --tracks 10,20,30 | --device [PATH] [--speed N|max]]\n"
    "       mscdex status [--long] | id | lookup [--refresh] | title [N] | volume [N]\n"
    "       mscdex eject | unload\n"
    "       mscdex load [IMAGE.cue|ALBUM-FOLDER|demo|--tracks LIST|--device [PATH]]\n"
    "       mscdex --help | --version\n"
    "\n"
    "Without a disc argument the built-in demo disc is in the drive. The service\n"
    "detaches and runs until `mscdex unload`; --foreground keeps it attached.\n"
    "--lookup asks MusicBrainz for the titles of each disc (off by default).\n"
    "Settings: $XDG_CONFIG_HOME/kesp/mscdex.conf; cache: $XDG_CACHE_HOME/kesp/discs.\n"
    "--device plays a CD drive (the first one without PATH), waiting for it and\n"
    "for its discs, read at 4x unless --speed says otherwise. `load` alone closes\n"
    "the drive's tray.\n"
    "Socket: $KESP_MSCDEX_SOCKET, else $XDG_RUNTIME_DIR/kesp/mscdex.sock,\n"
    "else /tmp/kesp-UID/mscdex.sock.\n"
    "--audio pipe:PATH writes raw 16-bit 44.1 kHz stereo into the named pipe PATH\n"
    "(a Snapcast pipe stream); wav:PATH writes a WAV file.\n";

// A usage error is one line and a pointer to the help, so the problem itself
// is not lost above a screenful of usage.
int Usage(const std::string& problem) {
  std::cerr << "mscdex: " << problem << "\ntry 'mscdex --help'\n";
  return 2;
}

// A first argument that is neither an option nor a verb is taken as an image
// only when it looks like one: it names a folder or ends in .cue. Any other
// bare word is a mistyped verb, not a sheet that cannot be opened.
bool LooksLikeImage(const std::string& word) {
  const auto endsWith = [&](const char* suffix) {
    const std::string s(suffix);
    return word.size() >= s.size() && word.compare(word.size() - s.size(), s.size(), s) == 0;
  };
  struct stat st {};
  return word.find('/') != std::string::npos || endsWith(".cue") || endsWith(".CUE") ||
         (stat(word.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The resident service keeps no descriptor its starter handed down beyond
// 0 to 2 (which it points at /dev/null): a pipe held open by it would keep a
// caller that reads to end-of-file waiting until the service ends. Called
// before the service opens anything of its own.
void CloseInheritedDescriptors() {
  if (close_range(3, ~0U, 0) == 0) return;
  // Kernels before 5.9 have no close_range: walk the process's descriptors.
  const long highest = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (highest > 0 ? highest : 1024); ++fd) close(static_cast<int>(fd));
}

// A relative image path is made absolute here, because the service that
// opens it runs in another directory.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof(cwd))) return path;
  return std::string(cwd) + "/" + path;
}

// The physical drive behind the engine, where `--device` put one: its
// watch, and the thread that tells the watch when to look. Loads reach it
// through the service's loader, on the loading thread; the lock keeps one
// change of drive at a time.
class DeviceSlot {
 public:
  DeviceSlot(DriveEngine& engine, DriveOpener opener, int speed)
      : engine_(engine), opener_(std::move(opener)), speed_(speed) {}
  ~DeviceSlot() { Detach(); }

  // The service's loader: a drive's disc, the tray closed (`close`), or any
  // other disc, which takes the drive's place.
  Result<std::unique_ptr<DiscSource>> Load(const std::string& argument) {
    if (argument == "close") return CloseTray();
    if (argument.rfind("device:", 0) == 0) return UseDrive(argument.substr(7));
    Result<std::unique_ptr<DiscSource>> disc = LoadDisc(argument);
    if (disc) Detach();
    return disc;
  }

  // Starts watching the drive, once the service runs in the process that
  // stays (threads do not outlive a fork).
  void StartWatching() {
    std::lock_guard hold(mutex_);
    watching_ = true;
    if (watch_ && !events_) events_ = std::make_unique<DriveEvents>(watch_);
  }

  void Detach() {
    std::lock_guard hold(mutex_);
    events_.reset();
    if (watch_) engine_.Attach(nullptr);
    watch_.reset();
  }

  // What `--device` names, for the start-up line when no disc is in.
  std::string Note() const {
    std::lock_guard hold(mutex_);
    return watch_ ? watch_->Note() : std::string();
  }

 private:
  Result<std::unique_ptr<DiscSource>> UseDrive(const std::string& path) {
    std::lock_guard hold(mutex_);
    events_.reset();
    watch_ = std::make_shared<DriveWatch>(engine_, opener_(path, speed_), speed_);
    engine_.Attach(watch_);
    Result<std::unique_ptr<DiscSource>> disc = watch_->TakeDisc();
    if (watching_) events_ = std::make_unique<DriveEvents>(watch_);
    return disc;
  }

  Result<std::unique_ptr<DiscSource>> CloseTray() {
    std::shared_ptr<DriveWatch> watch;
    {
      std::lock_guard hold(mutex_);
      watch = watch_;
    }
    if (!watch) {
      return Failure{
          "no tray to close: load needs a disc (IMAGE.cue, an album folder, demo, --tracks LIST or --device)"};
    }
    // A closed tray on the disc that plays stays as it is: a load would
    // read it again and stop it.
    if (watch->Holding()) return Failure{"the tray is closed and its disc in the drive"};
    if (Result<void> closed = watch->CloseTray(); !closed) return Failure{closed.error()};
    return watch->TakeDisc();
  }

  DriveEngine& engine_;
  const DriveOpener opener_;
  const int speed_;
  mutable std::mutex mutex_;
  std::shared_ptr<DriveWatch> watch_;
  std::unique_ptr<DriveEvents> events_;
  bool watching_ = false;
};

struct Options {
  bool foreground = false;
  bool lookup = false;
  std::string musicBrainz, coverArt;  // given on the command line, "" when not
  std::string audio = "sdl";
  std::string disc = "demo";  // a load argument, as the verbs send it
  bool discGiven = false;
  int speed = kDefaultSpeed;
  bool speedGiven = false;
};

// Parses a disc argument at argv[i] ("--tracks LIST", "--device [PATH]",
// "demo" (verbs only), or an image path) into a load argument; `i` moves on
// past a value the option takes.
Result<std::string> ParseDisc(const std::vector<std::string>& args, size_t& i, bool allowDemo) {
  const std::string& a = args[i];
  if (a == "--tracks") {
    if (i + 1 >= args.size()) return Failure{"--tracks needs a list of track lengths"};
    if (const kesp::Result<std::vector<double>> seconds = ParseTrackList(args[i + 1]); !seconds) {
      return Failure{seconds.error()};
    }
    return "tracks:" + args[++i];
  }
  if (a == "--device") {
    std::string path;
    if (i + 1 < args.size() && args[i + 1].empty()) {
      // An empty name would be taken as the current folder.
      return Failure{"--device needs the path of a drive, or no path for the first drive found"};
    }
    if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0) path = Absolute(args[++i]);
    return "device:" + path;
  }
  if (allowDemo && a == "demo") return std::string("demo");
  if (a.empty() || a[0] == '-') return Failure{"unknown option " + a};
  // A folder is an album folder; anything else is taken as a sheet.
  struct stat st {};
  const std::string path = Absolute(a);
  return (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "folder:" : "image:") + path;
}

// `mscdex load SHEET`: the sheet goes to the service open, with its folder,
// rather than by name. A name of any length the system takes can be loaded
// so (a frame holds only 4 kB), and the service opens no sheet this user
// could not. `shown` is the absolute name, for messages only.
int LoadSheet(const std::string& path, const std::string& shown) {
  // Messages quote the name; a name longer than a frame has room for keeps
  // its beginning and its end.
  const std::string name = kesp::wire::FitText(shown, 2048);
  const int sheet = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (sheet < 0) {
    std::cerr << kesp::PrintableText("mscdex: " + shown + ": cannot open the CUE sheet: " + std::strerror(errno))
              << "\n";
    return 1;
  }
  const size_t slash = path.rfind('/');
  const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    const int e = errno;
    close(sheet);
    std::cerr << kesp::PrintableText("mscdex: " + shown + ": cannot open the folder of the CUE sheet: " +
                                     std::strerror(e))
              << "\n";
    return 1;
  }
  kesp::wire::ControlMessage message{kesp::wire::Verb::kLoad, std::string(kesp::wire::kSheetByDescriptor) + name};
  const int passed[] = {sheet, folder};
  const int code = RunVerb(kesp::wire::SocketPath(), message, std::cout, std::cerr, passed);
  close(sheet);
  close(folder);
  return code;
}

int RunVerbCommand(const std::vector<std::string>& args) {
  kesp::wire::ControlMessage message;
  const std::string& verb = args[0];
  if (verb == "load" && args.size() == 1) {
    // No disc named: the drive's tray closes on whatever is in it.
    message.verb = kesp::wire::Verb::kLoad;
    message.argument = "close";
  } else if (verb == "load") {
    size_t i = 1;
    const Result<std::string> disc = ParseDisc(args, i, true);
    if (!disc) return Usage(disc.error());
    message.argument = *disc;
    if (i + 1 != args.size()) return Usage("unexpected argument " + args[i + 1]);
    message.verb = kesp::wire::Verb::kLoad;
    if (message.argument.rfind("image:", 0) == 0) return LoadSheet(args[i], message.argument.substr(6));
  } else if (verb == "status" && args.size() == 2 && args[1] == "--long") {
    return RunLongStatus(kesp::wire::SocketPath(), std::cout, std::cerr);
  } else if (verb == "lookup") {
    if (args.size() > 2 || (args.size() == 2 && args[1] != "--refresh"))
      return Usage("lookup takes only --refresh");
    message.verb = kesp::wire::Verb::kLookup;
    message.argument = args.size() == 2 ? "refresh" : "";
  } else if (verb == "volume") {
    if (args.size() > 2) return Usage("unexpected argument " + args[2]);
    if (args.size() == 2 && (args[1].empty() || args[1].size() > 3 ||
                             args[1].find_first_not_of("0123456789") != std::string::npos ||
                             std::stoi(args[1]) > 100))
      return Usage("volume takes a percentage from 0 to 100");
    message.verb = kesp::wire::Verb::kVolume;
    message.argument = args.size() == 2 ? args[1] : "";
  } else if (verb == "title") {
    if (args.size() > 2) return Usage("unexpected argument " + args[2]);
    if (args.size() == 2 && (args[1].empty() || args[1].size() > 2 ||
                             args[1].find_first_not_of("0123456789") != std::string::npos))
      return Usage("title takes a track number");
    message.verb = kesp::wire::Verb::kTitle;
    message.argument = args.size() == 2 ? args[1] : "";
  } else {
    if (args.size() != 1) return Usage("unexpected argument " + args[1]);
    message.verb = verb == "status"  ? kesp::wire::Verb::kStatus
                   : verb == "eject" ? kesp::wire::Verb::kEject
                   : verb == "id"    ? kesp::wire::Verb::kId
                                     : kesp::wire::Verb::kUnload;
  }
  return RunVerb(kesp::wire::SocketPath(), message, std::cout, std::cerr);
}

// Writes a line to the descriptor the detaching parent reads (or stderr).
void Report(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) {
    // Nothing else to tell it through; the service goes on.
  }
}

// The service proper, in the process that stays. `reportFd` takes its
// warnings until it is ready; `readyFd` >= 0 is the pipe to the waiting
// parent, which learns from the line "ready" that the service runs.
int Serve(Server& server, DriveEngine& engine, DeviceSlot& slot, const Options& options,
          const TitleSettings& titleSettings, int signalFd, int reportFd, int readyFd) {
  Result<OpenedOutput> opened = OpenAudioOutput(options.audio, engine);
  if (!opened) {
    Report(reportFd, "mscdex: " + opened.error());
    server.RemoveSocket();
    return 1;
  }
  if (!opened->warning.empty()) Report(reportFd, opened->warning);
  std::unique_ptr<AudioOutput> audio = std::move(opened->output);
  Result<std::unique_ptr<MprisService>> started = MprisService::Start(engine);
  if (!started) Report(reportFd, started.error());
  std::unique_ptr<MprisService> mpris = started ? std::move(started).value() : nullptr;
  // Started here, in the process that stays, so that its thread is its own.
  TitleService titles(engine, titleSettings);
  server.SetTitles(&titles);
  if (readyFd >= 0) {
    Report(readyFd, "ready");
    close(readyFd);
    // Detached: nothing more may reach the shell's terminal.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      close(devNull);
    }
  }
  slot.StartWatching();
  server.Run(signalFd);
  server.SetTitles(nullptr);
  slot.Detach();
  mpris.reset();
  audio->Stop();
  server.RemoveSocket();
  return 0;
}

// The title settings: the settings file, then the command line over it.
kesp::Result<void> MakeTitleSettings(const Options& options, TitleSettings& settings) {
  if (const std::string path = SettingsPath(); !path.empty()) {
    if (kesp::Result<void> read = ReadSettings(path, settings); !read) return read;
  }
  if (options.lookup) settings.lookup = true;
  if (!options.musicBrainz.empty()) settings.musicBrainz = options.musicBrainz;
  if (!options.coverArt.empty()) settings.coverArt = options.coverArt;
  settings.cacheFolder = DiscCacheFolder();
  settings.userAgent = std::string("KESP-mscdex/") + KESP_VERSION + " ( KESP, a CD player for Linux desktops )";
  return {};
}

int RunService(const Options& options, const DriveOpener& openDrive) {
  TitleSettings titleSettings;
  if (const kesp::Result<void> made = MakeTitleSettings(options, titleSettings); !made) {
    std::cerr << "mscdex: " << made.error() << "\n";
    return 2;
  }
  // A drive's first disc is taken as a load takes it, so that a drive with
  // no disc in it (or no drive yet) is waited for and never ends the service.
  const bool device = options.disc.rfind("device:", 0) == 0;
  std::unique_ptr<DiscSource> disc;
  if (!device) {
    Result<std::unique_ptr<DiscSource>> loaded = LoadDisc(options.disc);
    if (!loaded) {
      std::cerr << kesp::PrintableText("mscdex: " + loaded.error()) << "\n";
      return 1;
    }
    disc = std::move(loaded).value();
  }
  std::string what = disc ? kesp::PrintableText(disc->Describe()) : "";
  DriveEngine engine(std::move(disc));
  DeviceSlot slot(engine, openDrive, options.speed);
  if (device) {
    // A drive with no disc is no failure here: the line says what it waits for.
    Result<std::unique_ptr<DiscSource>> loaded = slot.Load(options.disc);
    if (loaded) disc = std::move(loaded).value();
    what = kesp::PrintableText(disc ? disc->Describe() : "no disc (" + slot.Note() + ")");
    if (disc) engine.Load(std::move(disc));
  }

  // SIGTERM and SIGINT arrive through a signalfd that the server polls, so
  // they end the service between two requests, never inside one. They are
  // blocked before any thread starts so that no thread takes them instead.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  // A pipe's reader that goes away is no error, and a WAV file that meets the
  // file size limit ends that output, not the service: both arrive as errors
  // of the write that the output handles.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signalFd < 0) {
    std::cerr << "mscdex: cannot watch for signals\n";
    return 1;
  }

  // The table of connections is sized by the descriptors the service may
  // open. It waits in epoll, so it may take all the system allows it (the
  // hard limit) rather than the small default meant for select().
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const rlim_t wanted = Server::kMostClients + 256;
    const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
    if (raised > limit.rlim_cur) {
      limit.rlim_cur = raised;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
  }
  Server server(engine, [&slot](const std::string& argument) { return slot.Load(argument); });
  if (const Result<void> bound = server.Bind(kesp::wire::SocketPath()); !bound) {
    std::cerr << bound.error() << "\n";
    return 1;
  }
  const std::string announce = "mscdex: " + what + " in drive " + DriveName(engine.DriveLetter()) +
                               ", socket " + server.Path();

  if (options.foreground) {
    std::cout << announce << std::endl;
    return Serve(server, engine, slot, options, titleSettings, signalFd, STDERR_FILENO, -1);
  }

  std::cout.flush();
  kesp::Result<kesp::ChildPipe> service = kesp::ChildPipe::Start([&](int out) {
    // The resident service: a session of its own, no terminal, and the audio
    // device opened here so that its threads belong to this process.
    setsid();
    if (chdir("/") != 0) {
      // Stays in the old directory; every path it uses is absolute.
    }
    return Serve(server, engine, slot, options, titleSettings, signalFd, out, out);
  });
  if (!service) {
    std::cerr << "mscdex: cannot detach\n";
    server.RemoveSocket();
    return 1;
  }
  // The parent passes on what the service says until it is ready (the
  // service closes its end then), and ends.
  server.CloseListener();
  const std::string text = service->ReadAll().bytes;
  bool ready = false;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? text.size() : nl + 1;
    if (line == "ready")
      ready = true;
    else if (!line.empty())
      std::cerr << line << "\n";
  }
  if (!ready) {
    service->Wait();
    std::cerr << "mscdex: the drive service did not start\n";
    return 1;
  }
  service->Release();
  std::cout << announce << std::endl;
  return 0;
}

}  // namespace

int RunMscdex(const std::vector<std::string>& args, const DriveOpener& openDrive) {
  if (!args.empty()) {
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (first == "--version") {
      std::cout << "mscdex (KESP) " << KESP_VERSION << "\n";
      return 0;
    }
    if (first == "status" || first == "eject" || first == "load" || first == "unload" || first == "id" ||
        first == "lookup" || first == "title" || first == "volume")
      return RunVerbCommand(args);
    if (!first.empty() && first[0] != '-' && !LooksLikeImage(first))
      return Usage("unknown verb " + first + " (verbs: status, id, lookup, title, volume, eject, load, unload)");
  }

  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--foreground") {
      options.foreground = true;
    } else if (a == "--audio") {
      if (i + 1 >= args.size()) return Usage("--audio needs sdl, null, wav:PATH or pipe:PATH");
      options.audio = args[++i];
      if (!IsAudioOutputName(options.audio)) return Usage("unknown audio output " + options.audio);
      // The resident service runs in /, so a relative path is made absolute.
      for (const std::string prefix : {"wav:", "pipe:"})
        if (options.audio.rfind(prefix, 0) == 0)
          options.audio = prefix + Absolute(options.audio.substr(prefix.size()));
    } else if (a == "--lookup") {
      options.lookup = true;
    } else if (a == "--musicbrainz-server" || a == "--coverart-server") {
      if (i + 1 >= args.size()) return Usage(a + " needs a URL");
      const std::string& url = args[++i];
      if (const Result<void> fit = CheckServerUrl(url, true); !fit) return Usage(a + ": " + fit.error());
      (a == "--musicbrainz-server" ? options.musicBrainz : options.coverArt) = url;
    } else if (a == "--speed") {
      if (i + 1 >= args.size()) return Usage("--speed needs a number or max");
      const Result<int> speed = ParseSpeed(args[++i]);
      if (!speed) return Usage(speed.error());
      options.speed = *speed;
      options.speedGiven = true;
    } else if (a == "--help" || a == "--version") {
      return Usage(a + " stands alone");
    } else {
      if (options.discGiven) return Usage("only one disc can be in the drive");
      const Result<std::string> disc = ParseDisc(args, i, false);
      if (!disc) return Usage(disc.error());
      options.disc = *disc;
      options.discGiven = true;
    }
  }
  if (options.speedGiven && options.disc.rfind("device:", 0) != 0)
    return Usage("--speed is for a CD drive (--device)");
  if (!options.foreground) CloseInheritedDescriptors();
  // Before any disc is opened: the first may be a drive that fails.
  RouteCdioLog();
  const int code = RunService(options, openDrive);
  // Said once everything is closed and the socket is gone, so whoever reads
  // it may start the next service at once.
  if (code == 0 && options.foreground) std::cout << "mscdex: drive service ended" << std::endl;
  return code;
}

}  // namespace kesp::drive
