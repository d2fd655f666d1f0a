#include "cd/mscdex.h"

#include <algorithm>

namespace kesp {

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
  const uint16_t status = RequestReader(request).Status();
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
