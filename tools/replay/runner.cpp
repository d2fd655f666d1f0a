#include "tools/replay/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>

#include "app/kesp.h"
#include "cd/mscdex.h"
#include "drive/disc_name.h"
#include "drive/engine.h"
#include "mouse/mouse.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/script/headless_display.h"
#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_event_pump.h"
#include "platform/script/scripted_keyboard.h"
#include "platform/script/scripted_mouse.h"
#include "platform/script/scripted_speaker.h"
#include "platform/script/text_cells.h"

namespace kesp::replay {

namespace {

constexpr double kPairsPerSecond = 44100.0;

std::string Seconds(int64_t units) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(units) / kUnitsPerSecond);
  return buf;
}

// The log, written as the run goes, so that a run of a day holds no more in
// memory than one of a minute. Lines go out in the order of their virtual
// time. The speaker queues a tone ahead of the time it sounds at, so tones
// wait here until a later line (or the end) comes; an event and a tone of
// the same time are written event first.
class LogWriter {
 public:
  LogWriter(std::FILE* out, ScriptedSpeaker& speaker) : out_(out), speaker_(speaker) {}

  void Add(int64_t units, const std::string& text) {
    TakeTones();
    while (!tones_.empty() && tones_.front().startUnits < units) WriteTone();
    Write(units, text);
  }

  // Writes the tones still waiting; the log then holds every line.
  void FlushTones() {
    TakeTones();
    while (!tones_.empty()) WriteTone();
  }

 private:
  void Write(int64_t units, const std::string& text) {
    std::fprintf(out_, "%s %s\n", Seconds(units).c_str(), text.c_str());
  }
  void WriteTone() {
    const ToneRecord& t = tones_.front();
    char buf[64];
    std::snprintf(buf, sizeof buf, "tone %.0f %.4f", t.frequencyHz,
                  static_cast<double>(t.units) / kUnitsPerSecond);
    Write(t.startUnits, buf);
    tones_.pop_front();
  }
  // The speaker's records move here, so that it keeps none of its own. Its
  // entries come in the order they sound.
  void TakeTones() {
    for (const ToneRecord& t : speaker_.records()) tones_.push_back(t);
    speaker_.ClearRecords();
  }

  std::FILE* out_;
  ScriptedSpeaker& speaker_;
  std::deque<ToneRecord> tones_;
};

// The CD layer's calls on their way to the in-process drive, logged as the
// device requests they carry.
class LoggedMultiplex : public Multiplex {
 public:
  LoggedMultiplex(Multiplex& inner, const Clock& clock, LogWriter& log)
      : inner_(inner), clock_(clock), log_(log) {}

  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer) override {
    const RequestReader in(memory);
    if (regs.ax == kSendRequest && in.Holds(kAtCommand + 1)) {
      const uint8_t command = in.Command();
      std::string text = "request " + std::to_string(command);
      if (command == kCommandIoctlInput && !transfer.empty()) {
        text += "/" + std::to_string(transfer[0]);
      } else if (command == kCommandPlayAudio && in.Holds(kPlayAudioRequestLength)) {
        text += " start=" + FormatMsf(in.PlayStart()) + " frames=" + std::to_string(in.PlayCount());
      }
      log_.Add(clock_.NowUnits(), text);
    }
    inner_.Interrupt2F(regs, memory, transfer);
  }

 private:
  Multiplex& inner_;
  const Clock& clock_;
  LogWriter& log_;
};

// The drive as the script lets it answer: the engine of the service now
// running (a restarted service is a new engine), or nothing at all for a
// number of calls, as from a service that is stuck or gone. Unanswered calls
// fail as the socket client fails them: AX=1500h finds no drive, the others
// come back with carry set and their blocks untouched.
class ScriptedDrive : public Multiplex {
 public:
  explicit ScriptedDrive(std::unique_ptr<drive::DriveEngine> engine) : engine_(std::move(engine)) {}

  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer) override {
    if (unanswered_ > 0) {
      --unanswered_;
      if (regs.ax == 0x1500)
        regs.bx = 0;
      else
        regs.carry = true;
      return;
    }
    engine_->Interrupt2F(regs, memory, transfer);
  }

  drive::DriveEngine& Engine() { return *engine_; }
  void Restart(std::unique_ptr<drive::DiscSource> disc) {
    engine_ = std::make_unique<drive::DriveEngine>(std::move(disc));
  }
  void LeaveUnanswered(uint32_t calls) { unanswered_ = calls; }

 private:
  std::unique_ptr<drive::DriveEngine> engine_;
  uint32_t unanswered_ = 0;
};

// The scripted mouse, with every shape it is given logged by name.
class LoggedMouse : public ScriptedMouse {
 public:
  LoggedMouse(bool present, const Clock& clock, LogWriter& log)
      : ScriptedMouse(present), clock_(clock), log_(log) {}

  void Interrupt33(Int33Regs& regs, std::span<const uint8_t> memory) override {
    if (regs.ax == kMouseSetShape) {
      const char* name = "other";
      if (memory.size() == 64) {
        if (std::equal(memory.begin(), memory.end(), PointerMaskBlock(kPointerHand).begin())) {
          name = "hand";
        } else if (std::equal(memory.begin(), memory.end(), PointerMaskBlock(kPointerArrow).begin())) {
          name = "arrow";
        }
      }
      log_.Add(clock_.NowUnits(), std::string("pointer ") + name);
    }
    // Straight to the driver: the scripted mouse's own list of every request
    // would grow with the length of the run, and the log holds what counts.
    SoftMouseDriver::Interrupt33(regs, memory);
  }

 private:
  const Clock& clock_;
  LogWriter& log_;
};

}  // namespace

Result<std::unique_ptr<drive::DiscSource>> MakeDisc(const std::string& name, bool allowNone) {
  const Result<drive::DiscName> disc = drive::ParseDiscName(name, drive::BareName::kImage);
  if (!disc) return Failure{disc.error()};
  if (disc->kind == drive::DiscKind::kNone && !allowNone) return Failure{"\"none\" is no disc to insert"};
  return drive::MakeDisc(*disc);
}

int RunReplay(const ReplayOptions& options, const std::vector<Step>& steps, std::string& error) {
  Result<std::unique_ptr<drive::DiscSource>> firstDisc = MakeDisc(options.disc);
  if (!firstDisc) {
    error = firstDisc.error();
    return 1;
  }
  return RunReplay(options, steps, std::move(*firstDisc), error);
}

int RunReplay(const ReplayOptions& options, const std::vector<Step>& steps,
              std::unique_ptr<drive::DiscSource> firstDisc, std::string& error) {
  const std::string path = options.outDir + "/replay.log";
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return 1;
  }
  // A day's run writes millions of short lines.
  std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
  ScriptedClock clock(options.start);
  HeadlessDisplay display(true);
  ScriptedKeyboard keyboard;
  ScriptedEventPump pump(clock, keyboard);
  ScriptedSpeaker speaker(clock);
  LogWriter log(out, speaker);
  LoggedMouse mouse(options.mouse, clock, log);
  ScriptTextCells text;
  ScriptedDrive drive(std::make_unique<drive::DriveEngine>(std::move(firstDisc)));
  LoggedMultiplex multiplex(drive, clock, log);
  Platform platform{display, &mouse, keyboard, pump, speaker, clock, text, multiplex};
  // The texts the in-process drive has, as the service's title verb gives them.
  platform.discTexts = [&drive](int track) {
    const drive::DiscText text = drive.Engine().Status().text;
    if (track <= 0) return DiscTitleTexts{text.title, text.performer};
    const auto n = static_cast<size_t>(track);
    return n < text.tracks.size() ? DiscTitleTexts{text.tracks[n].title, text.tracks[n].performer}
                                  : DiscTitleTexts{};
  };

  // The drive plays exactly the sample pairs that the virtual time holds
  // since the start, counted from the absolute time, so that no rounding
  // accumulates over many small steps.
  uint64_t pairsPlayed = 0;
  clock.SetAdvanceListener([&](int64_t now) {
    const auto due = static_cast<uint64_t>(std::floor(static_cast<double>(now) * kPairsPerSecond /
                                                      kUnitsPerSecond));
    if (due > pairsPlayed) {
      drive.Engine().Advance(due - pairsPlayed);
      pairsPlayed = due;
    }
  });

  size_t next = 0;
  int64_t stepTime = 0;  // the virtual time the script has reached
  std::string failure;
  // Carries out every step that is due at the present time. True when it
  // gave the player input, which the player should see before time moves on.
  const auto runDueSteps = [&]() {
    bool input = false;
    while (next < steps.size() && failure.empty()) {
      const Step& step = steps[next];
      if (step.kind == Step::Kind::kWait) {
        if (stepTime > clock.NowUnits()) break;
        stepTime += std::llround(step.seconds * kUnitsPerSecond);
        ++next;
        continue;
      }
      if (stepTime > clock.NowUnits()) break;
      switch (step.kind) {
        case Step::Kind::kKey:
          keyboard.Type(step.key);
          input = true;
          break;
        case Step::Kind::kMove:
          mouse.MoveTo(step.x, step.y);
          input = true;
          break;
        case Step::Kind::kClick:
          mouse.Click(step.x, step.y);
          input = true;
          break;
        case Step::Kind::kEject:
          drive.Engine().Eject();
          break;
        case Step::Kind::kInsert:
        case Step::Kind::kServiceRestart: {
          Result<std::unique_ptr<drive::DiscSource>> disc = MakeDisc(step.text, false);
          if (!disc) {
            failure = "line " + std::to_string(step.line) + ": " + disc.error();
          } else if (step.kind == Step::Kind::kInsert) {
            drive.Engine().Load(std::move(*disc));
          } else {
            drive.Restart(std::move(*disc));
          }
          break;
        }
        case Step::Kind::kDrivePlay:
        case Step::Kind::kDriveStop:
        case Step::Kind::kDrivePause:
        case Step::Kind::kDriveResume: {
          drive::DriveEngine& engine = drive.Engine();
          uint16_t status = 0;
          if (step.kind == Step::Kind::kDrivePlay) {
            status = engine.Play(step.start, step.frames);
          } else if (step.kind == Step::Kind::kDriveResume) {
            status = engine.Resume();
          } else if (engine.Status().state == drive::PlayState::kPlaying) {
            // Pause is the first stop request; a full stop is the second too.
            status = engine.Stop();
            if (status == 0 && step.kind == Step::Kind::kDriveStop) status = engine.Stop();
          } else if (step.kind == Step::Kind::kDriveStop) {
            status = engine.Stop();
          }
          // What the other program asked of the drive, and its answer.
          char text[64];
          std::snprintf(text, sizeof text, "outside %s %s", step.kind == Step::Kind::kDrivePlay ? "play"
                        : step.kind == Step::Kind::kDriveStop  ? "stop"
                        : step.kind == Step::Kind::kDrivePause ? "pause" : "resume",
                        status == 0 ? "done" : "refused");
          log.Add(clock.NowUnits(), text);
          break;
        }
        case Step::Kind::kDriveFail:
          drive.LeaveUnanswered(step.frames);
          break;
        case Step::Kind::kDriveOk:
          drive.LeaveUnanswered(0);
          break;
        case Step::Kind::kShot: {
          std::string why;
          if (!display.Screenshot(options.outDir + "/" + step.text, &why)) {
            failure = "line " + std::to_string(step.line) + ": " + why;
          }
          break;
        }
        case Step::Kind::kClose:
          pump.RequestQuit();
          input = true;
          break;
        case Step::Kind::kWait:
          break;
      }
      ++next;
    }
    // A script that is used up ends the run as if the window were closed.
    if (next >= steps.size() && stepTime <= clock.NowUnits()) pump.RequestQuit();
    if (!failure.empty()) pump.RequestQuit();
    return input;
  };

  // Each time the player waits, the script runs up to the end of the wait,
  // stopping early where a step gives the player input.
  clock.SetWaitHandler([&](int64_t until) {
    while (clock.NowUnits() < until) {
      if (runDueSteps() || pump.QuitRequested()) return;
      const int64_t target = next < steps.size() ? std::min(until, std::max(stepTime, clock.NowUnits() + 1))
                                                 : until;
      clock.AdvanceTo(target);
    }
    runDueSteps();
  });

  runDueSteps();
  const int code = RunKesp(platform, options.commandTail);
  log.Add(clock.NowUnits(), "end " + std::to_string(code));
  log.FlushTones();
  // A run that failed keeps the log of what it did up to the failure.
  if (failure.empty()) {
    std::fprintf(out, "screen\n");
    for (int row = 1; row <= kTextRows; ++row) std::fprintf(out, "%s\n", Cp437TextToUtf8(text.RowText(row)).c_str());
  }
  const bool written = std::ferror(out) == 0;
  const bool closed = std::fclose(out) == 0;
  if (!failure.empty()) {
    error = failure;
    return 1;
  }
  if (!written || !closed) {
    error = "cannot write " + path;
    return 1;
  }
  // The window's titles in the order the player set them, one a line: beside
  // the log, so that the log of a script stays what it was before titles.
  const std::string titlesPath = options.outDir + "/titles.log";
  std::FILE* titles = std::fopen(titlesPath.c_str(), "w");
  bool titlesWritten = titles != nullptr;
  for (const std::string& t : display.titles()) titlesWritten = titlesWritten && std::fprintf(titles, "%s\n", t.c_str()) >= 0;
  if (titles != nullptr && std::fclose(titles) != 0) titlesWritten = false;
  if (!titlesWritten) {
    error = "cannot write " + titlesPath;
    return 1;
  }
  return code;
}

}  // namespace kesp::replay
