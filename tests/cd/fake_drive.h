// A scripted drive below the multiplex interface: it records every call with
// the bytes it was given and answers from the tables the test fills in. It has
// no play engine of its own; what it answers is what the test set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cd/mscdex.h"
#include "platform/little_endian.h"
#include "platform/multiplex.h"

namespace kesp::testing {

struct RecordedCall {
  uint16_t ax = 0, bx = 0, cx = 0;
  std::vector<uint8_t> memory;    // as the layer handed it over
  std::vector<uint8_t> transfer;  // as the layer handed it over
  uint8_t Command() const { return RequestReader(memory).Command(); }
  uint8_t ControlCode() const { return transfer.empty() ? 0 : transfer[0]; }
};

class FakeDrive : public Multiplex {
 public:
  // The extension.
  bool loaded = true;
  uint16_t driveCount = 1;
  uint16_t firstLetter = 3;  // D:
  bool deviceListFails = false;

  // The disc: what the info, track info, Q-channel and status blocks say.
  uint8_t first = 1, last = 0;
  PackedMsf leadOut = 0;
  std::map<int, PackedMsf> starts;  // track number -> start; others fail with error 8
  std::array<uint8_t, kQChannelLength> qChannel{};
  uint16_t audioStatusWord = 0;
  PackedMsf audioStart = 0;  // the audio status block's start of the last play
  // Added to the status word of every answer (kStatusBusy: a drive that plays).
  uint16_t statusBits = 0;
  // The media byte the next media-changed request answers (1: not changed),
  // after which it says 1 again.
  uint8_t media = 1;

  // When set and it returns a status with the error bit, the call is answered
  // with that status and nothing is written into the control block.
  std::function<uint16_t(const RecordedCall&)> failWith;

  std::vector<RecordedCall> calls;

  // A disc of tracks first..first + starts.size() - 1 with the given starts.
  void LoadDisc(uint8_t lowest, std::vector<PackedMsf> trackStarts, PackedMsf leadOutStart) {
    first = lowest;
    last = static_cast<uint8_t>(lowest + trackStarts.size() - 1);
    starts.clear();
    for (std::size_t i = 0; i < trackStarts.size(); ++i) starts[lowest + static_cast<int>(i)] = trackStarts[i];
    leadOut = leadOutStart;
  }

  // Requests sent with AX=1510h, in order.
  std::vector<RecordedCall> Requests() const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls) {
      if (c.ax == kSendRequest) out.push_back(c);
    }
    return out;
  }
  // Commands (and for IOCTL INPUT the control codes) of the requests: "3/12", "133".
  std::vector<std::string> RequestKinds() const {
    std::vector<std::string> out;
    for (const RecordedCall& c : Requests()) {
      std::string k = std::to_string(c.Command());
      if (c.Command() == kCommandIoctlInput) k += "/" + std::to_string(c.ControlCode());
      out.push_back(k);
    }
    return out;
  }

  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer) override {
    RecordedCall call{regs.ax, regs.bx, regs.cx, {memory.begin(), memory.end()},
                      {transfer.begin(), transfer.end()}};
    calls.push_back(call);
    if (!loaded) {
      if (regs.ax != kGetDriveCount) regs.carry = true;
      return;
    }
    switch (regs.ax) {
      case kGetDriveCount:
        regs.bx = driveCount;
        regs.cx = firstLetter;
        return;
      case kGetDeviceList:
        regs.carry = deviceListFails;
        return;
      case kSendRequest:
        Answer(call, memory, transfer);
        return;
      default:
        regs.carry = true;
    }
  }

 private:
  void Answer(const RecordedCall& call, std::span<uint8_t> memory, std::span<uint8_t> transfer) {
    uint16_t status = kStatusDone;
    if (failWith) {
      const uint16_t s = failWith(call);
      if (s & kStatusError) status = s;
    }
    if (!(status & kStatusError) && call.Command() == kCommandIoctlInput) {
      switch (transfer[0]) {
        case kControlMediaChanged:
          transfer[1] = media;
          media = 1;
          break;
        case kControlDiscInfo:
          transfer[1] = first;
          transfer[2] = last;
          StoreLe32(&transfer[3], leadOut);
          break;
        case kControlTrackInfo:
          if (auto it = starts.find(transfer[1]); it != starts.end()) {
            StoreLe32(&transfer[2], it->second);
            transfer[6] = 0;
          } else {
            status = ErrorStatus(kSectorNotFound);
          }
          break;
        case kControlQChannel:
          for (std::size_t i = 1; i < qChannel.size(); ++i) transfer[i] = qChannel[i];
          break;
        case kControlAudioStatus:
          transfer[1] = static_cast<uint8_t>(audioStatusWord);
          transfer[2] = static_cast<uint8_t>(audioStatusWord >> 8);
          StoreLe32(&transfer[3], audioStart);
          break;
        default:
          status = ErrorStatus(kUnknownCommand);
      }
    }
    StoreStatus(memory, static_cast<uint16_t>(status | statusBits));
  }
};

// Minute, second, frame as a PackedMsf.
constexpr PackedMsf Msf(uint32_t m, uint32_t s, uint32_t f) { return m * 65536 + s * 256 + f; }

}  // namespace kesp::testing
