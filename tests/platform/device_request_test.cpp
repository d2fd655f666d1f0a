// The device request as both programs build and read it.
#include "platform/device_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace kesp {
namespace {

TEST(DeviceRequest, ReaderReadsWhatTheBuilderWrote) {
  // The four bytes of the start all differ, so a reader and builder that disagree on byte or word
  // order cannot pass by luck.
  const PlayAudioRequest play = BuildPlayAudio(0, 0x00010203, 4500, kRedBookAddressing);
  const RequestReader p(play);
  EXPECT_EQ(p.Length(), kPlayAudioRequestLength);
  EXPECT_EQ(p.Command(), kCommandPlayAudio);
  EXPECT_EQ(p.Status(), 0);
  EXPECT_EQ(p.PlayMode(), kRedBookAddressing);
  EXPECT_EQ(p.PlayStart(), 0x00010203u);
  EXPECT_EQ(p.PlayCount(), 4500u);
  // The start lies in memory frame first, as a PC stores it.
  EXPECT_EQ(play[kAtPlayStart], 0x03);
  // 0x00010203 lies in memory as 03 02 01 00, so offset 2 holds the low byte of the high word.
  EXPECT_EQ(play[kAtPlayStart + 2], 0x01);

  const IoctlInputRequest ioctl = BuildIoctlInput(0, kTransferAddress, kQChannelLength);
  const RequestReader i(ioctl);
  EXPECT_EQ(i.Length(), kIoctlInputRequestLength);
  EXPECT_EQ(i.Command(), kCommandIoctlInput);
  EXPECT_EQ(i.TransferLength(), kQChannelLength);
  // The far pointer: offset word, then segment word.
  EXPECT_EQ(ioctl[kAtTransferAddress + 2], 0x00);
  // Low byte 0x00, then high byte 0xCD: the segment word is 0xCD00.
  EXPECT_EQ(ioctl[kAtTransferAddress + 3], 0xCD);

  EXPECT_EQ(RequestReader(BuildStopAudio(0)).Command(), kCommandStopAudio);
  EXPECT_EQ(RequestReader(BuildResumeAudio(0)).Length(), kHeaderLength);
}

TEST(DeviceRequest, ShortBlocksReadAsZeroPastTheirEnd) {
  // The first byte claims 13 bytes but only four are there; reads must be bounded by the span's
  // real size, not by that claim.
  const std::vector<uint8_t> stub = {13, 0, kCommandPlayAudio, 0x34};  // half a status word
  const RequestReader r(stub);
  EXPECT_EQ(r.Command(), kCommandPlayAudio);
  EXPECT_EQ(r.Status(), 0) << "a word the block does not hold whole";
  EXPECT_EQ(r.PlayCount(), 0u);
  EXPECT_EQ(RequestReader(std::span<const uint8_t>()).Length(), 0);

  std::vector<uint8_t> block = stub;
  StoreStatus(block, ErrorStatus(kDriveNotReady));
  EXPECT_EQ(block, stub) << "no room for the status word: the block is left alone";
  block.push_back(0);
  // With a fifth byte the status word fits in bytes 3 and 4. 0x8102 is the error bit 0x8000, the
  // done bit 0x0100 and error code 2.
  StoreStatus(block, ErrorStatus(kDriveNotReady) | kStatusDone);
  EXPECT_EQ(RequestReader(block).Status(), 0x8102);
}

TEST(DeviceRequest, ResultIsTheErrorCodeOnlyWithTheErrorBit) {
  EXPECT_EQ(RequestResult(ErrorStatus(kSectorNotFound) | kStatusDone), kSectorNotFound);
  // The low byte holds 0x0C, but without the error bit it is not taken as a code.
  EXPECT_EQ(RequestResult(kStatusDone | kStatusBusy | 0x0C), 0);
  EXPECT_EQ(RequestResult(kStatusError), 0) << "error code 0 reads as success";
  EXPECT_EQ(ControlBlockLength(kControlAudioStatus), kAudioStatusLength);
  EXPECT_EQ(ControlBlockLength(13), 0);
}

}  // namespace
}  // namespace kesp
