/*
 * Lays out request blocks at the header's fixed offsets and reads them back within bounds. Each
 * builder zeroes its array, has PutHeader fill the common fields, then stores its body, if it has
 * one. Words go through the little-endian helpers, so the bytes don't depend on the host's order.
 */
#include "platform/device_request.h"

#include "platform/little_endian.h"

namespace kesp {

namespace {

template <std::size_t N>
void PutHeader(std::array<uint8_t, N>& r, uint8_t subunit, uint8_t command) {
  // Taken from the array's type, so length byte and block agree: 26 for IOCTL INPUT.
  r[kAtLength] = static_cast<uint8_t>(N);
  r[kAtSubunit] = subunit;
  r[kAtCommand] = command;
  StoreLe16(&r[kAtStatus], 0);  // the driver writes it
}

}  // namespace

IoctlInputRequest BuildIoctlInput(uint8_t subunit, uint32_t transferAddress, uint16_t transferLength) {
  IoctlInputRequest r{};
  PutHeader(r, subunit, kCommandIoctlInput);
  r[kAtMediaDescriptor] = 0;
  // A far pointer is stored offset word first, then segment word, which is
  // exactly the little-endian form of segment × 65536 + offset.
  StoreLe32(&r[kAtTransferAddress], transferAddress);
  StoreLe16(&r[kAtTransferLength], transferLength);
  StoreLe16(&r[kAtStartSector], 0);
  StoreLe32(&r[kAtVolumeId], 0);
  return r;
}

PlayAudioRequest BuildPlayAudio(uint8_t subunit, PackedMsf start, uint32_t count, uint8_t mode) {
  PlayAudioRequest r{};
  PutHeader(r, subunit, kCommandPlayAudio);
  r[kAtPlayMode] = mode;
  // Start 02:30:10 is 0x021E0A, stored as 0A 1E 02 00.
  StoreLe32(&r[kAtPlayStart], start);
  StoreLe32(&r[kAtPlayCount], count);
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

uint16_t RequestReader::Word(std::size_t at) const {
  // The last byte counts too: a word at 18 needs 20 bytes, so a 13-byte block yields 0.
  return Holds(at + 2) ? LoadLe16(block_.data() + at) : 0;
}

uint32_t RequestReader::Dword(std::size_t at) const {
  return Holds(at + 4) ? LoadLe32(block_.data() + at) : 0;
}

void StoreStatus(std::span<uint8_t> block, uint16_t status) {
  if (block.size() >= kAtStatus + 2) StoreLe16(block.data() + kAtStatus, status);
}

}  // namespace kesp
