#include "cd/mscdex.h"
#include "platform/little_endian.h"

#include <algorithm>

namespace kesp {

namespace {

constexpr uint16_t kGetDriveCount = 0x1500;  // BX = count; asked again for CX = first letter
constexpr uint16_t kGetDeviceList = 0x1501;
constexpr uint16_t kSendRequest = 0x1510;

template <std::size_t N>
void PutHeader(std::array<uint8_t, N>& r, uint8_t subunit, uint8_t command) {
  r[0] = static_cast<uint8_t>(N);
  r[1] = subunit;
  r[2] = command;
  StoreLe16(&r[3], 0);  // status word; the driver writes it
}

}  // namespace

IoctlInputRequest BuildIoctlInput(uint8_t subunit, uint32_t transferAddress, uint16_t transferLength) {
  IoctlInputRequest r{};
  PutHeader(r, subunit, kCommandIoctlInput);
  r[13] = 0;  // media descriptor
  // A far pointer is stored offset word first, then segment word, which is
  // exactly the little-endian form of segment × 65536 + offset.
  StoreLe32(&r[14], transferAddress);
  StoreLe16(&r[18], transferLength);
  StoreLe16(&r[20], 0);  // starting sector
  StoreLe32(&r[22], 0);  // volume ID pointer
  return r;
}

PlayAudioRequest BuildPlayAudio(uint8_t subunit, PackedMsf start, uint32_t count, uint8_t mode) {
  PlayAudioRequest r{};
  PutHeader(r, subunit, kCommandPlayAudio);
  r[13] = mode;
  StoreLe32(&r[14], start);
  StoreLe32(&r[18], count);
  return r;
}

ShortRequest BuildStopAudio(uint8_t subunit) {
  ShortRequest r{};
  PutHeader(r, subunit, kCommandStopAudio);
  return r;
}

ShortRequest BuildResumeAudio(uint8_t subunit) {
  ShortRequest r{};
  PutHeader(r, subunit, kCommandResumeAudio);
  return r;
}

int16_t RequestResult(uint16_t status) {
  return (status & kStatusError) ? static_cast<int16_t>(status & 0xFF) : 0;
}

int16_t MscdexTransport::FindDrives() {
  MultiplexRegs regs;
  regs.ax = kGetDriveCount;
  regs.bx = 0;
  multiplex_.Interrupt2F(regs, {}, {});
  state_.driveCount = regs.bx;
  if (state_.driveCount == 0) return 1;

  // The same call again; this time only its CX, the first drive letter, is taken.
  regs = MultiplexRegs{};
  regs.ax = kGetDriveCount;
  regs.bx = 0;
  multiplex_.Interrupt2F(regs, {}, {});
  state_.driveLetter = regs.cx;

  regs = MultiplexRegs{};
  regs.ax = kGetDeviceList;
  multiplex_.Interrupt2F(regs, state_.deviceList, {});
  return regs.carry ? 1 : 0;
}

int16_t MscdexTransport::Send(std::span<uint8_t> request, std::span<uint8_t> transfer) {
  MultiplexRegs regs;
  regs.ax = kSendRequest;
  regs.cx = state_.driveLetter;
  multiplex_.Interrupt2F(regs, request, transfer);
  const uint16_t status = LoadLe16(&request[3]);
  state_.lastStatus = regs.carry ? 0 : status;
  // Carry set means the extension refused the call itself (a service that went
  // away, a letter that is no CD-ROM drive); the status word, still 0 as it was
  // sent, would read as success, so the request counts as a general failure.
  if (regs.carry && !(status & kStatusError)) return kGeneralFailure;
  return RequestResult(status);
}

int16_t MscdexTransport::SendIoctlInput(uint8_t subunit, std::span<uint8_t> block, uint8_t code,
                                        uint8_t length) {
  if (length == 0 || block.size() < length) return kGeneralFailure;
  const IoctlInputRequest r = BuildIoctlInput(subunit, kTransferAddress, length);
  std::copy(r.begin(), r.end(), state_.inputRequest.begin());
  block[0] = code;
  return Send(state_.inputRequest, block.first(length));
}

int16_t MscdexTransport::ReadQChannel(uint8_t subunit, std::span<uint8_t, kQChannelLength> block) {
  return SendIoctlInput(subunit, block, kControlQChannel, kQChannelLength);
}

int16_t MscdexTransport::ReadDiscInfoBlock(uint8_t subunit, std::span<uint8_t, kDiscInfoLength> block) {
  return SendIoctlInput(subunit, block, kControlDiscInfo, kDiscInfoLength);
}

int16_t MscdexTransport::ReadAudioStatusBlock(uint8_t subunit,
                                              std::span<uint8_t, kAudioStatusLength> block) {
  return SendIoctlInput(subunit, block, kControlAudioStatus, kAudioStatusLength);
}

int16_t MscdexTransport::SendPlayAudio(uint8_t subunit, PackedMsf start, uint32_t count, uint8_t mode) {
  const PlayAudioRequest r = BuildPlayAudio(subunit, start, count, mode);
  std::copy(r.begin(), r.end(), state_.audioRequest.begin());
  return Send(std::span(state_.audioRequest).first(kPlayAudioRequestLength), {});
}

int16_t MscdexTransport::SendStopAudio(uint8_t subunit) {
  const ShortRequest r = BuildStopAudio(subunit);
  std::copy(r.begin(), r.end(), state_.audioRequest.begin());
  return Send(std::span(state_.audioRequest).first(kShortRequestLength), {});
}

int16_t MscdexTransport::SendResumeAudio(uint8_t subunit) {
  const ShortRequest r = BuildResumeAudio(subunit);
  std::copy(r.begin(), r.end(), state_.audioRequest.begin());
  return Send(std::span(state_.audioRequest).first(kShortRequestLength), {});
}

}  // namespace kesp
