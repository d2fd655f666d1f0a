// CUE sheets made to hurt the service that loads them: files swapped for
// FIFOs under its feet, sheets that name thousands of files, and sheets that
// make libcue talk without end.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "drive/disc.h"
#include "fixture.h"

namespace kesp::drive {
namespace {

using namespace std::chrono_literals;
using testing_support::Pattern;
using testing_support::Read;
using testing_support::ScratchDir;
using testing_support::WriteRaw;
using testing_support::WriteSound;
using testing_support::WriteText;

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// `link` names `regular` and `fifo` in turn, as fast as rename() goes, until
// the object ends.
class Swapper {
 public:
  Swapper(std::string link, std::string regular, std::string fifo)
      : thread_([this, link, regular, fifo] {
          const std::string next = link + ".next";
          for (bool toFifo = true; !stop_; toFifo = !toFifo) {
            ::unlink(next.c_str());
            if (::symlink((toFifo ? fifo : regular).c_str(), next.c_str()) == 0) ::rename(next.c_str(), link.c_str());
          }
        }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Unblocks whatever may hang in an open() of `fifo` for reading, so that a
// failing test ends instead of hanging with it.
void ReleaseFifo(const std::string& fifo) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

TEST(HostileSheet, ASheetOrFileSwappedForAFifoNeverBlocksTheLoad) {
  ScratchDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteRaw(dir / "ten.bin", 1, 750 * kSamplesPerFrame);
  WriteSound(dir / "ten.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 750 * kSamplesPerFrame);
  WriteText(dir / "real.cue", "FILE \"ten.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  WriteText(dir / "sound.cue", "FILE \"swapped.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  WriteText(dir / "raw.cue", "FILE \"swapped.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");

  struct Case {
    const char* sheet;    // what is loaded
    const char* link;     // the name that is swapped
    const char* regular;  // what it names when it is not the FIFO
  };
  const Case cases[] = {
      {"sheet.cue", "sheet.cue", "real.cue"},
      {"sound.cue", "swapped.wav", "ten.wav"},
      {"raw.cue", "swapped.bin", "ten.bin"},
  };
  for (const Case& c : cases) {
    int loaded = 0, refused = 0;
    {
      Swapper swapper(dir / c.link, dir / c.regular, fifo);
      for (int i = 0; i < 150; ++i) {
        auto load = std::async(std::launch::async, [&] {
          return LoadCueImage(dir / c.sheet).ok();
        });
        if (load.wait_for(5s) != std::future_status::ready) {
          ADD_FAILURE() << c.sheet << ": the load blocks on the FIFO";
          while (load.wait_for(10ms) != std::future_status::ready) ReleaseFifo(fifo);
        }
        (load.get() ? loaded : refused)++;
      }
    }
    EXPECT_EQ(loaded + refused, 150) << c.sheet;
  }
}

TEST(HostileSheet, FileLinesAreLimitedToWhat99TracksCanUseAndSharedByPath) {
  ScratchDir dir;
  WriteRaw(dir / "one.bin", 1, 150 * kSamplesPerFrame);
  // Thousands of FILE lines: refused at once, with nothing left open.
  std::string flood = "FILE \"one.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  for (int i = 0; i < 19000; ++i) flood += "FILE \"one.bin\" BINARY\n";
  WriteText(dir / "flood.cue", flood);
  const size_t before = OpenDescriptors();
  const auto refused = LoadCueImage(dir / "flood.cue");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("line 201: more than 198 FILE lines"), std::string::npos) << refused.error();
  EXPECT_EQ(OpenDescriptors(), before);

  // 99 tracks, each its own FILE line naming the one file (spelt two ways):
  // one descriptor, and every track reads its own second of it.
  std::string sheet;
  for (int t = 1; t <= 99; ++t) {
    char text[160];
    std::snprintf(text, sizeof(text), "FILE \"%s\" BINARY\n  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n",
                  t % 2 ? "one.bin" : "./one.bin", t, 0);
    sheet += text;
  }
  WriteText(dir / "shared.cue", sheet);
  auto loaded = LoadCueImage(dir / "shared.cue");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  std::unique_ptr<DiscSource> disc = std::move(loaded).value();
  EXPECT_EQ(OpenDescriptors(), before + 1);
  ASSERT_EQ(disc->GetToc().tracks.size(), 99u);
  // Each FILE line lays the whole file out again, so track 2 starts over.
  const uint32_t track2 = disc->GetToc().tracks[1].start;
  EXPECT_EQ(Read(*disc, track2 + 75, 2), Pattern(1, 75 * kSamplesPerFrame, 2 * kSamplesPerFrame));
  disc.reset();
  EXPECT_EQ(OpenDescriptors(), before);
}

// The service's stderr is this test's stderr, caught in a file for a while.
class StderrCatcher {
 public:
  explicit StderrCatcher(const std::string& path) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCatcher() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST(HostileSheet, LibcueSaysNothingOnTheLoadersStderr) {
  ScratchDir dir;
  WriteRaw(dir / "ten.bin", 1, 750 * kSamplesPerFrame);
  std::string noisy = "FILE \"ten.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  for (int i = 0; i < 2000; ++i) noisy += "@@@@ ### !!!\n";
  WriteText(dir / "noisy.cue", noisy);
  WriteText(dir / "refused.cue", "FILE \"ten.bin\" BINARY\n  TRACK 01 SOUND\n    INDEX 01 00:00:00\n");

  const std::string caught = dir / "stderr";
  {
    StderrCatcher catcher(caught);
    for (int i = 0; i < 20; ++i) {
      (void)LoadCueImage(dir / "noisy.cue");
      const auto refused = LoadCueImage(dir / "refused.cue");
      ASSERT_FALSE(refused.ok());
      EXPECT_NE(refused.error().find("libcue cannot parse the sheet"), std::string::npos) << refused.error();
    }
  }
  EXPECT_EQ(std::filesystem::file_size(caught), 0u) << "libcue's complaints stay in its own process";
}

}  // namespace
}  // namespace kesp::drive
