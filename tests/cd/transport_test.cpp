/*
 * Runs MscdexTransport against FakeDrive, which records the bytes of every call before it answers,
 * so the tests can compare both what was sent and what came back. They pin down the request
 * layout, the mapping from status word to result, and the discovery of drives. Tests that send
 * requests call FindDrives first, because the drive letter it stores goes out in CX with each
 * request.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cd/mscdex.h"
#include "tests/cd/fake_drive.h"

namespace kesp {
namespace {

using testing::FakeDrive;
using Bytes = std::vector<uint8_t>;

TEST(RequestBytes, QChannelInputRequestAsSent) {
  FakeDrive drive;
  MscdexTransport t(drive);
  ASSERT_EQ(t.FindDrives(), 0);
  std::array<uint8_t, kQChannelLength> block{};
  // The nonzero fill proves that the 12 found in byte 0 below was written by the transport and was
  // not already in the block.
  block.fill(0xEE);
  EXPECT_EQ(t.ReadQChannel(0, block), 0);

  const auto requests = drive.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Multi-byte fields are little-endian with the offset before the segment, so CD00:0000 is stored
  // as 00 00 00 CD. The length byte counts the whole request: 5 + 8 + 1 + 4 + 2 + 2 + 4 = 26.
  const Bytes expected = {26, 0, 3,    0, 0,             // length, subunit, command, status
                          0,  0, 0,    0, 0, 0, 0, 0,    // reserved
                          0,                             // media descriptor
                          0x00, 0x00, 0x00, 0xCD,        // transfer address CD00:0000
                          11, 0,                         // transfer length
                          0,  0,                         // starting sector
                          0,  0, 0,    0};               // volume ID
  EXPECT_EQ(requests[0].memory, expected);
  ASSERT_EQ(requests[0].transfer.size(), 11u);
  EXPECT_EQ(requests[0].transfer[0], 12) << "control code written before the call";
  EXPECT_EQ(requests[0].cx, 3) << "request goes to the drive letter found";
}

TEST(RequestBytes, AudioRequests) {
  FakeDrive drive;
  MscdexTransport t(drive);
  ASSERT_EQ(t.FindDrives(), 0);
  // The start is packed as minute, second, frame from the high bytes down, so 0x200 is second 2.
  // The 300 frames are 4 seconds at 75 a second, or 0x012C, sent as 2C 01.
  EXPECT_EQ(t.SendPlayAudio(0, 0x00000200, 300, 1), 0);
  EXPECT_EQ(t.SendStopAudio(0), 0);
  EXPECT_EQ(t.SendResumeAudio(0), 0);

  const auto r = drive.Requests();
  ASSERT_EQ(r.size(), 3u);
  const Bytes play = {22, 0, 0x84, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      1,                       // Red Book
                      0x00, 0x02, 0x00, 0x00,  // 00:02:00
                      0x2C, 0x01, 0x00, 0x00}; // 300 frames
  EXPECT_EQ(r[0].memory, play);
  EXPECT_TRUE(r[0].transfer.empty());
  EXPECT_EQ(r[1].memory, (Bytes{13, 0, 0x85, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r[2].memory, (Bytes{13, 0, 0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(RequestBytes, BuildersArePure) {
  // The same arguments give the same bytes, whatever was sent before.
  EXPECT_EQ(BuildIoctlInput(0, kTransferAddress, 7), BuildIoctlInput(0, kTransferAddress, 7));
  // Every byte of the address and length differs, so a swapped byte or word order cannot pass
  // unnoticed.
  const auto r = BuildIoctlInput(2, 0x12345678, 0x0102);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ((Bytes{r[14], r[15], r[16], r[17]}), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(r[18], 0x02);
  EXPECT_EQ(r[19], 0x01);
}

TEST(ResultRule, StatusWordToResult) {
  // Bit 15 alone decides whether there is an error; only then does the low byte become the result.
  // Thus 0x8102 gives 2, while 0x0002 gives 0.
  const struct {
    uint16_t status;
    int16_t result;
  } cases[] = {
      {0x8102, 2},   // error, done, drive not ready
      {0x0300, 0},   // busy and done, no error
      {0x0100, 0},   // done
      {0x8100, 0},   // error code 0 (write protect) reads as success
      {0x810C, 12},  // general failure
      {0x83FF, 255}, // the busy bit does not leak into the code
      {0x0002, 0},   // a low byte without the error bit is no error
  };
  for (const auto& c : cases) EXPECT_EQ(RequestResult(c.status), c.result) << std::hex << c.status;
}

TEST(ResultRule, DriverErrorReachesTheCaller) {
  FakeDrive drive;
  // Discovery still succeeds with this set, since the fake consults failWith only for sent
  // requests.
  drive.failWith = [](const testing::RecordedCall&) -> uint16_t { return 0x8102; };
  MscdexTransport t(drive);
  ASSERT_EQ(t.FindDrives(), 0);
  std::array<uint8_t, kDiscInfoLength> block{};
  EXPECT_EQ(t.ReadDiscInfoBlock(0, block), 2);
  EXPECT_EQ(t.SendStopAudio(0), 2);
}

TEST(ResultRule, RefusedCallIsNeverSuccess) {
  FakeDrive drive;
  MscdexTransport t(drive);
  ASSERT_EQ(t.FindDrives(), 0);
  // The request goes out with a zero status word, which would read as success, so the carry flag
  // has to decide the result.
  drive.loaded = false;  // the service went away: carry set, status word untouched
  std::array<uint8_t, kQChannelLength> block{};
  EXPECT_EQ(t.ReadQChannel(0, block), kGeneralFailure);
  EXPECT_EQ(t.SendPlayAudio(0, 0x200, 75, 1), kGeneralFailure);
}

TEST(FindDrives, NoExtensionMakesExactlyOneCall) {
  FakeDrive drive;
  drive.loaded = false;
  MscdexTransport t(drive);
  EXPECT_EQ(t.FindDrives(), 1);
  ASSERT_EQ(drive.calls.size(), 1u);
  EXPECT_EQ(drive.calls[0].ax, 0x1500);
  // An absent extension leaves BX as it was, so BX must go in as 0 for the count to read as no
  // drives.
  EXPECT_EQ(drive.calls[0].bx, 0);
}

TEST(FindDrives, TwoDrivesUseTheFirstLetterAndSubunitZero) {
  FakeDrive drive;
  drive.driveCount = 2;
  drive.firstLetter = 4;  // E:
  MscdexTransport t(drive);
  EXPECT_EQ(t.FindDrives(), 0);
  ASSERT_EQ(drive.calls.size(), 3u);
  EXPECT_EQ(drive.calls[0].ax, 0x1500);
  EXPECT_EQ(drive.calls[1].ax, 0x1500);
  EXPECT_EQ(drive.calls[2].ax, 0x1501);
  EXPECT_EQ(drive.calls[2].memory.size(), kDeviceListLength);
  EXPECT_EQ(t.State().driveCount, 2);
  EXPECT_EQ(t.State().driveLetter, 4);

  std::array<uint8_t, kAudioStatusLength> block{};
  EXPECT_EQ(t.ReadAudioStatusBlock(t.Subunit(), block), 0);
  EXPECT_EQ(t.SendStopAudio(t.Subunit()), 0);
  for (const auto& r : drive.Requests()) {
    EXPECT_EQ(r.cx, 4);
    EXPECT_EQ(r.memory[1], 0);
  }
}

TEST(FindDrives, FailingDeviceListStillStoresCountAndLetter) {
  FakeDrive drive;
  drive.deviceListFails = true;
  drive.firstLetter = 5;
  MscdexTransport t(drive);
  EXPECT_EQ(t.FindDrives(), 1);
  // Count and letter come from the earlier call, so a nonzero count does not prove that FindDrives
  // succeeded; callers must go by its result.
  EXPECT_EQ(t.State().driveCount, 1);
  EXPECT_EQ(t.State().driveLetter, 5);
}

TEST(SendIoctlInput, ShortBlockIsRefusedUnsent) {
  FakeDrive drive;
  MscdexTransport t(drive);
  ASSERT_EQ(t.FindDrives(), 0);
  std::array<uint8_t, 4> small{};
  // The size check, 4 bytes against the 11 needed, has to come before the control code is stored,
  // or byte 0 would already hold 12.
  EXPECT_EQ(t.SendIoctlInput(0, small, kControlQChannel, kQChannelLength), kGeneralFailure);
  EXPECT_TRUE(drive.Requests().empty());
  EXPECT_EQ(small[0], 0) << "nothing written into a block that was refused";
}

}  // namespace
}  // namespace kesp
