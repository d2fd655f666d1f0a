// The drive's outputs into named pipes and files that cannot grow, with the
// real mscdex: raw PCM for a pipe's reader that comes late, goes, or stops
// reading; a WAV stream into a pipe; the stop signal in every such state;
// and a WAV file at a file size limit or on a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <iostream>
#include <string>
#include <vector>

#include "drive/service/pcm_writer.h"
#include "platform/wire/socket_multiplex.h"
#include "tests/drive/outputs.h"
#include "tests/drive/requests.h"

namespace kesp::drive {
namespace {

using namespace testing;

TEST(PipeOutput, RawPcmReachesAReaderThatComesLateAndNothingWhileIdle) {
  Service service;
  NoiseDisc disc(service.Dir(), 20);
  const std::string fifo = service.Dir() / "snapfifo";
  service.Start({"--audio", "pipe:" + fifo, disc.cue});
  EXPECT_NE(service.Status().find("tray closed, stopped"), std::string::npos) << "answers with no reader";
  struct stat st{};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the service makes the missing pipe";

  // With nobody reading, the drive plays on the clock and the audio is gone.
  SocketMultiplex mux(service.Socket());
  ASSERT_EQ(Play(mux, 150, 40).Error(), 0);
  ASSERT_TRUE(service.WaitUntilIdle(mux)) << "a play with no reader ends by itself";

  // A reader that comes gets the next play whole, from its first sample: no
  // header, and nothing for a pause in it.
  PipeReader reader(fifo);
  const uint32_t start = 150 + 300, count = 120;
  ASSERT_EQ(Play(mux, start, count).Error(), 0);
  std::string got = reader.Read(20 * kBytesPerFrame);
  ASSERT_EQ(Stop(mux).Error(), 0);
  EXPECT_NE(service.Status().find(", paused, "), std::string::npos);
  ASSERT_EQ(Resume(mux).Error(), 0);
  got += reader.Read(count * kBytesPerFrame - got.size());
  ASSERT_TRUE(service.WaitUntilIdle(mux));

  // Nothing while stopped either: the next play's samples follow at once.
  const uint32_t next = 150 + 900, nextCount = 30;
  ASSERT_EQ(Play(mux, next, nextCount).Error(), 0);
  got += reader.Read(nextCount * kBytesPerFrame);
  const std::string want = disc.Bytes(start, count) + disc.Bytes(next, nextCount);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the reader's bytes differ from the disc's";
  EXPECT_EQ(service.Unload(), 0);
}

TEST(PipeOutput, AReaderThatGoesIsNoErrorAndTheNextStaysAligned) {
  Service service;
  NoiseDisc disc(service.Dir(), 20);
  const std::string fifo = service.Dir() / "snapfifo";
  service.Start({"--audio", "pipe:" + fifo, disc.cue});
  SocketMultiplex mux(service.Socket());
  const PcmLocator locator(disc.Bytes(150, 20 * 75));
  size_t capacity = 0;
  {
    PipeReader first(fifo);
    capacity = static_cast<size_t>(fcntl(first.Fd(), F_GETPIPE_SZ));
    ASSERT_EQ(Play(mux, 150, 20 * 75).Error(), 0);
    EXPECT_TRUE(first.Read(30 * kBytesPerFrame) == disc.Bytes(150, 30));
  }
  // The first reader has gone: the drive plays on, the service answers.
  ASSERT_TRUE(service.WaitForTheHead(mux, 75));
  EXPECT_NE(service.Status().find(", playing, "), std::string::npos);

  // The next reader may first get what the first left in the pipe; then the
  // drive's audio from where it plays now, aligned on sample pairs.
  PipeReader second(fifo);
  const std::string got = second.Read(capacity + 40 * kBytesPerFrame);
  const std::vector<PcmLocator::Stretch> stretches = locator.Stretches(got);
  ASSERT_FALSE(stretches.empty());
  for (const PcmLocator::Stretch& s : stretches) {
    ASSERT_NE(s.disc, std::string::npos) << "bytes at " << s.output << " are not the disc's: misaligned";
    EXPECT_EQ(s.output % 4, 0u) << "a stretch begins inside a sample pair";
  }
  EXPECT_GT(stretches.back().disc, 30u * kBytesPerFrame) << "and from later on the disc";
  EXPECT_GE(stretches.back().length, 30u * kBytesPerFrame);
  EXPECT_EQ(service.Unload(), 0);
}

TEST(PipeOutput, AReaderThatStopsReadingLosesAudioButNeverTheSamplePairs) {
  Service service;
  NoiseDisc disc(service.Dir(), 30);
  const std::string fifo = service.Dir() / "snapfifo";
  service.Start({"--audio", "pipe:" + fifo, disc.cue});
  SocketMultiplex mux(service.Socket());
  PipeReader reader(fifo);
  const size_t capacity = static_cast<size_t>(fcntl(reader.Fd(), F_GETPIPE_SZ));
  ASSERT_EQ(Play(mux, 150, 30 * 75).Error(), 0);
  // The pipe holds less than half a second; the drive plays on, at its pace,
  // well past that while nobody takes its audio.
  ASSERT_TRUE(service.WaitForTheHead(mux, 2 * 75));
  EXPECT_NE(service.Status().find(", playing, "), std::string::npos);

  const size_t queued = reader.Queued();
  const std::string got = reader.Read(capacity + 60 * kBytesPerFrame);
  const std::vector<PcmLocator::Stretch> stretches = PcmLocator(disc.Bytes(150, 30 * 75)).Stretches(got);
  ASSERT_GE(stretches.size(), 2u) << "audio played while the pipe was full is dropped";
  EXPECT_EQ(stretches[0].disc, 0u) << "the pipe holds the start of the play";
  EXPECT_GE(stretches[0].length, queued);
  for (const PcmLocator::Stretch& s : stretches) {
    ASSERT_NE(s.disc, std::string::npos) << "bytes at " << s.output << " are not the disc's: misaligned";
    EXPECT_EQ(s.output % 4, 0u) << "a stretch begins inside a sample pair";
  }
  EXPECT_GT(stretches[1].disc, stretches[0].disc + stretches[0].length) << "what follows is later audio";
  EXPECT_EQ(service.Unload(), 0);
}

TEST(PipeOutput, WavIntoAPipeIsOneHeaderAndTheSamplesWithNoTrailer) {
  Service service;
  NoiseDisc disc(service.Dir(), 20);
  const std::string fifo = service.Dir() / "wavfifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  service.Start({"--audio", "wav:" + fifo, disc.cue});  // no reader: starts all the same
  PipeReader reader(fifo);
  SocketMultiplex mux(service.Socket());
  ASSERT_EQ(Play(mux, 250, 60).Error(), 0);
  std::string got = reader.Read(44 + 60 * kBytesPerFrame);
  ASSERT_TRUE(service.WaitUntilIdle(mux));
  ASSERT_EQ(Play(mux, 550, 20).Error(), 0);
  got += reader.Read(20 * kBytesPerFrame);
  ASSERT_TRUE(service.WaitUntilIdle(mux));
  ASSERT_EQ(service.Unload(), 0);
  got += reader.ReadToEnd(0);

  ASSERT_EQ(got.size(), 44 + 80 * kBytesPerFrame) << "one header, the samples, nothing after";
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  EXPECT_EQ(got.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(got, 24), 44100u);
  EXPECT_EQ(got.substr(36, 4), "data");
  EXPECT_EQ(Le32(got, 40), 0xFFFFFFFFu) << "a stream's length is not known";
  EXPECT_TRUE(got.substr(44) == disc.Bytes(250, 60) + disc.Bytes(550, 20));
}

// SIGTERM ends the service in every state of a pipe output: it never waits
// for a reader, nor on one that does not read.
TEST(PipeOutput, SigtermEndsTheServiceWhateverThePipesReaderDoes) {
  enum class Reader { kNone, kReading, kIdle };
  const struct {
    const char* state;
    const char* output;
    Reader reader;
    bool play;
    bool pause;
  } cases[] = {
      {"stopped, no reader", "pipe:", Reader::kNone, false, false},
      {"playing, no reader", "pipe:", Reader::kNone, true, false},
      {"playing to a reader", "pipe:", Reader::kReading, true, false},
      {"paused, a reader there", "pipe:", Reader::kReading, true, true},
      {"playing into a full pipe", "pipe:", Reader::kIdle, true, false},
      {"a WAV stream, no reader", "wav:", Reader::kNone, true, false},
      {"a WAV stream into a full pipe", "wav:", Reader::kIdle, true, false},
  };
  for (const auto& c : cases) {
    Service service;
    const std::string fifo = service.Dir() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    service.Start({"--audio", c.output + fifo, "--tracks", "60"});
    std::optional<PipeReader> reader;
    if (c.reader != Reader::kNone) reader.emplace(fifo);
    SocketMultiplex mux(service.Socket());
    if (c.play) {
      ASSERT_EQ(Play(mux, 150, 60 * 75).Error(), 0) << c.state;
    }
    if (c.reader == Reader::kReading) {
      ASSERT_EQ(reader->Read(10 * kBytesPerFrame).size(), 10 * kBytesPerFrame) << c.state;
    }
    if (c.pause) {
      ASSERT_EQ(Stop(mux).Error(), 0) << c.state;
    } else if (c.play) {
      // Long enough for an idle reader's pipe to be full.
      ASSERT_TRUE(service.WaitForTheHead(mux, 75)) << c.state;
    }
    service.ExpectEndsOnSigterm(c.state);
  }
}

TEST(PipeOutput, OutputsThatCannotBeMadeAreRefusedAndLoseNothing) {
  Service service;
  const std::string file = service.Dir() / "notes.txt";
  std::ofstream(file) << "keep me\n";
  mkdir((service.Dir() / "folder").c_str(), 0755);
  const struct {
    std::string output, message;
  } cases[] = {
      {"pipe:" + file, "mscdex: " + file + " is not a named pipe"},
      {"pipe:" + service.Dir() / "missing/fifo", "mscdex: cannot make the pipe " + service.Dir() / "missing/fifo"},
      {"wav:" + service.Dir() / "folder", "mscdex: cannot write " + service.Dir() / "folder: Is a directory"},
      {"wav:" + service.Dir() / "missing/out.wav", "mscdex: cannot write " + service.Dir() / "missing/out.wav"},
  };
  for (const auto& c : cases) {
    Child mscdex;
    mscdex.Start({KESP_MSCDEX_PATH, "--foreground", "--audio", c.output, "--tracks", "5"}, service.Stderr());
    EXPECT_EQ(mscdex.WaitExit(), 1) << c.output;
    EXPECT_EQ(ReadFile(service.Stderr()).rfind(c.message, 0), 0u) << ReadFile(service.Stderr());
    struct stat st{};
    EXPECT_NE(stat(service.Socket().c_str(), &st), 0) << c.output << ": socket left";
  }
  EXPECT_EQ(ReadFile(file), "keep me\n");
}

// True when this process may make a mount namespace with a small tmpfs in it.
bool CanMountTmpfs(const std::string& at) {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A WAV file that cannot grow ends that output with one line, a header that
// says what the file holds and a note in the status; the drive plays on and
// the service ends cleanly.
TEST(PipeOutput, AWavFileThatCannotGrowEndsTheOutputNotTheDrive) {
  for (const bool fullDisk : {false, true}) {
    Service service;
    NoiseDisc disc(service.Dir(), 20);
    const std::string small = service.Dir() / "small";
    mkdir(small.c_str(), 0755);
    const std::string wav = fullDisk ? small + "/out.wav" : service.Dir() / "out.wav";
    const std::string reason = fullDisk ? "disk full" : "file size limit";
    std::function<void()> limit;
    if (fullDisk) {
      if (!CanMountTmpfs(small)) {
        std::cout << "[ SKIPPED ] a full disk: no mount namespace with a 64 KiB tmpfs here (needs root)\n";
        continue;
      }
      // A tmpfs of 64 KiB that only the service sees; the test reads the
      // file through the service's /proc/PID/root.
      limit = [small] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
          _exit(99);
      };
    } else {
      // What `ulimit -f 100` sets in a shell.
      limit = [] {
        const rlimit r{102400, 102400};
        setrlimit(RLIMIT_FSIZE, &r);
      };
    }
    service.Start({"--audio", "wav:" + wav, disc.cue}, limit);
    SocketMultiplex mux(service.Socket());
    ASSERT_EQ(Play(mux, 150, 20 * 75).Error(), 0);
    ASSERT_TRUE(WaitUntil([&] { return service.Status().find("; output ended: " + reason) != std::string::npos; }))
        << reason << ": " << service.Status();
    EXPECT_NE(service.Status().find(", playing, "), std::string::npos) << reason;
    ASSERT_TRUE(service.WaitForTheHead(mux, 75)) << reason << ": the drive plays on";

    const std::string seen = fullDisk ? "/proc/" + std::to_string(service.Process().Pid()) + "/root" + wav : wav;
    const std::string file = ReadFile(seen);
    ASSERT_GE(file.size(), 44u) << reason;
    if (!fullDisk) {
      EXPECT_LE(file.size(), 102400u);
    }
    const uint32_t data = Le32(file, 40);
    EXPECT_EQ(file.size(), 44 + data) << reason << ": the header says what the file holds";
    EXPECT_EQ(Le32(file, 4), 36 + data) << reason;
    EXPECT_EQ(data % 4, 0u) << reason << ": whole sample pairs";
    EXPECT_GT(data, 0u) << reason;
    EXPECT_TRUE(file.substr(44) == disc.Bytes(150, 20 * 75).substr(0, data)) << reason;

    EXPECT_EQ(service.Unload(), 0) << reason;
    const std::string err = ReadFile(service.Stderr());
    const std::string line = "mscdex: output ended: " + reason + " (" + wav + "), the drive plays on without it\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << "said once: " << err;
    struct stat st{};
    EXPECT_NE(stat(service.Socket().c_str(), &st), 0) << reason << ": socket file left";
    if (!fullDisk) {
      EXPECT_EQ(ReadFile(wav), file) << "nothing written after the end";
    }
  }
}

// The WAV format's own limit: 32-bit sizes. The writer stops at it as at a
// full disk, with a header that is still true.
TEST(PcmWriter, StopsAtTheWavSizeLimitWithAHeaderThatIsTrue) {
  TempDir dir;
  const std::string path = dir / "out.wav";
  Result<std::unique_ptr<PcmWriter>> opened = PcmWriter::Open(PcmWriter::Format::kWav, path, 10001);
  ASSERT_TRUE(opened) << opened.error();
  const std::unique_ptr<PcmWriter> writer = std::move(opened).value();
  std::vector<int16_t> pcm(3 * kSamplesPerFrame * 2, 0x1234);
  writer->Write(pcm.data(), 3 * kSamplesPerFrame);
  EXPECT_EQ(writer->Ended(), "");
  writer->Write(pcm.data(), 3 * kSamplesPerFrame);
  EXPECT_EQ(writer->Ended(), "WAV size limit");
  writer->Write(pcm.data(), 3 * kSamplesPerFrame);
  writer->Close();
  const std::string file = ReadFile(path);
  ASSERT_EQ(file.size(), 44u + 10000);
  EXPECT_EQ(Le32(file, 40), 10000u);
}

}  // namespace
}  // namespace kesp::drive

