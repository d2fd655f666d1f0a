// The drive watch on the scripted drive: every change a person makes to a
// drive, told to the watch as udev tells it, and what the player then sees
// through its device requests and what `mscdex status` says.
#include "drive/drive_watch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drive/engine.h"
#include "drive/inprocess_multiplex.h"
#include "drive/scripted_drive.h"
#include "drive/service/control.h"
#include "platform/device_request.h"
#include "tests/drive/fixture_disc.h"
#include "tests/drive/requests.h"

namespace kesp::drive {
namespace {

using testing::FixtureTrack;
using testing::MakeFixture;

// A disc with texts, as a drive's CD-Text gives them.
class TitledDisc : public testing::FixtureDisc {
 public:
  TitledDisc(const std::vector<FixtureTrack>& tracks, std::string title)
      : FixtureDisc(tracks), title_(std::move(title)) {}
  DiscText Text() const override {
    DiscText t;
    t.title = title_;
    return t;
  }

 private:
  std::string title_;
};

std::shared_ptr<DiscSource> Album(std::string title, size_t tracks) {
  return std::make_shared<TitledDisc>(std::vector<FixtureTrack>(tracks, {20, 0, true}), std::move(title));
}

class DriveWatchTest : public ::testing::Test {
 protected:
  DriveWatchTest()
      : drive_(std::make_shared<ScriptedDrive>("/dev/sr0", Album("First Album", 3))),
        watch_(std::make_shared<DriveWatch>(engine_, drive_, 4)), mux_(engine_) {
    engine_.Attach(watch_);
    // The drive's events reach the watch as udev's reach the service.
    drive_->OnEvent([this] { watch_->Check(); });
  }
  ~DriveWatchTest() override { drive_->OnEvent(nullptr); }

  std::string Status() { return DescribeDrive(engine_.Status(), engine_.DriveLetter()); }
  uint8_t DiskInfoError() { return testing::Ioctl(mux_, kControlDiscInfo, kDiscInfoLength).Error(); }
  uint8_t LastTrack() { return testing::Ioctl(mux_, kControlDiscInfo, kDiscInfoLength).transfer[2]; }
  uint8_t MediaChanged() { return testing::Ioctl(mux_, kControlMediaChanged, kMediaChangedLength).transfer[1]; }

  DriveEngine engine_{nullptr};
  std::shared_ptr<ScriptedDrive> drive_;
  std::shared_ptr<DriveWatch> watch_;
  EngineMultiplex mux_;
};

TEST_F(DriveWatchTest, ADiscSwappedByHandIsSeenAndReadAfresh) {
  watch_->Check();
  ASSERT_EQ(DiskInfoError(), 0);
  EXPECT_EQ(LastTrack(), 3);
  MediaChanged();
  EXPECT_EQ(testing::Play(mux_, 150, 300).Error(), 0);
  EXPECT_EQ(engine_.Status().text.title, "First Album");

  // Tray opened: the drive is not ready and says why.
  drive_->OpenTrayByHand();
  EXPECT_EQ(DiskInfoError(), kDriveNotReady);
  EXPECT_EQ(testing::Play(mux_, 150, 300).Error(), kDriveNotReady);
  EXPECT_EQ(Status(), "no disc in drive D:; drive /dev/sr0 at 4×, tray open");

  // Another disc put in and the tray closed: its contents and texts, stopped.
  drive_->TakeDiscOut();
  EXPECT_EQ(DiskInfoError(), kDriveNotReady);
  drive_->PutDiscIn(Album("Second Album", 5));
  EXPECT_EQ(DiskInfoError(), kDriveNotReady) << "the tray is still open";
  drive_->CloseTrayByHand();
  ASSERT_EQ(DiskInfoError(), 0);
  EXPECT_EQ(MediaChanged(), 0xFF);
  EXPECT_EQ(LastTrack(), 5);
  const EngineStatus s = engine_.Status();
  EXPECT_EQ(s.state, PlayState::kStopped);
  EXPECT_EQ(s.text.title, "Second Album");
  EXPECT_NE(Status().find("drive /dev/sr0 in drive D:, tray closed, stopped"), std::string::npos) << Status();
  EXPECT_NE(Status().find("; drive /dev/sr0 at 4×"), std::string::npos) << Status();

  // The same disc seen again by a later event is not read again.
  const auto disc = engine_.Disc();
  watch_->Check();
  EXPECT_EQ(engine_.Disc(), disc);

  // The tray closed on nothing.
  drive_->OpenTrayByHand();
  drive_->TakeDiscOut();
  drive_->CloseTrayByHand();
  EXPECT_EQ(DiskInfoError(), kDriveNotReady);
  EXPECT_EQ(Status(), "no disc in drive D:; drive /dev/sr0 at 4×, no disc");
}

// Events come late, or are lost: the drive already holds another disc when
// the watch looks. Its medium-changed flag tells, and the new disc is read.
TEST_F(DriveWatchTest, ASwapMadeBetweenTwoLooksIsStillSeen) {
  watch_->Check();
  ASSERT_EQ(LastTrack(), 3);
  const auto first = engine_.Disc();
  watch_->Check();
  EXPECT_EQ(engine_.Disc(), first) << "no change, no new read";
  drive_->OnEvent(nullptr);
  drive_->OpenTrayByHand();
  drive_->TakeDiscOut();
  drive_->PutDiscIn(Album("Swapped", 7));
  drive_->CloseTrayByHand();
  watch_->Check();
  EXPECT_EQ(LastTrack(), 7);
  EXPECT_EQ(engine_.Status().text.title, "Swapped");
}

TEST_F(DriveWatchTest, ADriveUnpluggedIsWaitedForAndItsDiscTakenWhenItComesBack) {
  drive_->Unplug();
  EXPECT_EQ(DiskInfoError(), kDriveNotReady);
  EXPECT_EQ(Status(), "no disc in drive D:; drive /dev/sr0 at 4×, waiting for a CD drive");
  const Result<std::unique_ptr<DiscSource>> taken = watch_->TakeDisc();
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "drive /dev/sr0: waiting for a CD drive; its next disc goes in by itself");
  drive_->PlugIn();
  EXPECT_EQ(DiskInfoError(), 0);
  EXPECT_EQ(LastTrack(), 3);
  // Pulled out while playing.
  EXPECT_EQ(testing::Play(mux_, 150, 300).Error(), 0);
  drive_->Unplug();
  EXPECT_EQ(DiskInfoError(), kDriveNotReady);
  EXPECT_EQ(engine_.Status().state, PlayState::kStopped);
}

TEST_F(DriveWatchTest, TheVerbsMoveTheRealTrayAndARefusalChangesNothing) {
  watch_->Check();
  const auto verb = [&](wire::Verb v) {
    wire::ControlMessage m;
    m.verb = v;
    return HandleControl(engine_, m, LoadDisc).answer;
  };
  EXPECT_EQ(testing::Play(mux_, 150 + 75, 300).Error(), 0);

  // A locked door, or a slot drive: a clear message, and the disc plays on
  // where it was.
  drive_->RefuseTray("not permitted (is the door locked?)");
  wire::ControlAnswer a = verb(wire::Verb::kEject);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "mscdex: cannot open the tray of /dev/sr0: not permitted (is the door locked?)");
  EXPECT_EQ(drive_->Status(), MediaStatus::kDisc);
  EngineStatus s = engine_.Status();
  EXPECT_EQ(s.state, PlayState::kPlaying);
  EXPECT_EQ(s.absoluteFrame, 150u + 75);
  EXPECT_EQ(s.playEnd, 150u + 75 + 300);

  // The disc gives the drive back before the tray moves, also while someone
  // else still holds the disc (a title lookup, the audio thread's pull).
  drive_->RefuseTray("");
  const std::shared_ptr<const DiscSource> held = engine_.Disc();
  a = verb(wire::Verb::kEject);
  EXPECT_TRUE(a.ok) << a.text;
  EXPECT_EQ(drive_->Status(), MediaStatus::kTrayOpen) << "the tray itself slid out";
  EXPECT_EQ(DiskInfoError(), kDriveNotReady);

  // Closing it (`mscdex load` alone) takes the disc in again.
  EXPECT_FALSE(watch_->Holding());
  const Result<void> closed = watch_->CloseTray();
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(drive_->Status(), MediaStatus::kDisc);
  EXPECT_EQ(DiskInfoError(), 0);
  EXPECT_TRUE(watch_->Holding()) << "a second load alone leaves the disc as it is";

  drive_->OpenTrayByHand();
  drive_->RefuseTray("the drive cannot do that");
  const Result<void> refused = watch_->CloseTray();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "cannot close the tray of /dev/sr0: the drive cannot do that");
  EXPECT_EQ(drive_->Status(), MediaStatus::kTrayOpen);
}

TEST_F(DriveWatchTest, ADiscWithoutAudioIsNoDiscUntilItIsTakenOut) {
  drive_->OpenTrayByHand();
  drive_->TakeDiscOut();
  drive_->PutDiscIn(MakeFixture({{20, 0, false}}));
  drive_->CloseTrayByHand();
  EXPECT_EQ(DiskInfoError(), kDriveNotReady);
  EXPECT_EQ(Status(), "no disc in drive D:; drive /dev/sr0 at 4×, no audio disc in /dev/sr0 (it holds data tracks only)");
  drive_->OpenTrayByHand();
  drive_->TakeDiscOut();
  // An Enhanced CD: its audio tracks play, its data track is silent.
  drive_->PutDiscIn(MakeFixture({{20, 0, true}, {20, 0, true}, {20, 0, false}}));
  drive_->CloseTrayByHand();
  EXPECT_EQ(DiskInfoError(), 0);
  EXPECT_EQ(LastTrack(), 3);
}

}  // namespace
}  // namespace kesp::drive
