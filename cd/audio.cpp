#include "cd/audio.h"
#include "platform/little_endian.h"

#include <algorithm>

namespace kesp {

uint8_t BcdToBinary(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

int16_t CdAudio::CdInit() {
  if (transport_.FindDrives() != 0) return kNoCdRomDrive;

  // Only proves that the drive answers; the media byte is not looked at.
  std::array<uint8_t, kMediaChangedLength> media{};
  if (int16_t r = transport_.SendIoctlInput(transport_.Subunit(), media, kControlMediaChanged,
                                            kMediaChangedLength)) {
    return r;
  }
  // The drive resets its flag once asked, so a change is kept until the
  // player takes it, whichever of its calls happened to hear of it.
  if (media[1] == kMediaHasChanged) mediaChanged_ = true;

  cache_.trackStarts.fill(0);
  if (int16_t r = ReadToc()) return r;
  if (int16_t r = transport_.ReadQChannel(transport_.Subunit(), cache_.qChannel)) return r;
  // The audio status is cached here for the player to see what the drive
  // does; a drive that cannot give it leaves the cache as it was, and the
  // reading counts as not current.
  activityRead_ = transport_.ReadAudioStatusBlock(transport_.Subunit(), cache_.audioStatus) == 0;
  cache_.audioStatusAnswer = activityRead_ ? transport_.State().lastStatus : 0;
  playRequestsSeen_ = playRequests_;
  return 0;
}

DriveActivity CdAudio::SeenActivity() const {
  DriveActivity a;
  a.current = activityRead_ && playRequestsSeen_ == playRequests_;
  a.playing = (cache_.audioStatusAnswer & kStatusBusy) != 0;
  a.paused = LoadLe16(&cache_.audioStatus[1]) != 0;
  a.playStart = LoadLe32(&cache_.audioStatus[3]);
  a.track = BcdToBinary(cache_.qChannel[2]);
  a.discSec = static_cast<int16_t>(cache_.qChannel[8] * 60 + cache_.qChannel[9]);
  return a;
}

bool CdAudio::TakeMediaChanged() {
  const bool changed = mediaChanged_;
  mediaChanged_ = false;
  return changed;
}

int16_t CdAudio::ReadToc() {
  if (int16_t r = transport_.ReadDiscInfoBlock(transport_.Subunit(), cache_.discInfo)) return r;
  const uint8_t last = cache_.discInfo[2];
  // No disc can have a track above 99 and the table has no room for one: such
  // an answer is treated as a failed read, and nothing of it is stored.
  if (last > kMaxTrack) return kGeneralFailure;
  cache_.trackStarts[last] = LoadLe32(&cache_.discInfo[3]);

  // Only the tracks the disc has are asked for, from its lowest to its highest:
  // a drive answers a track below the lowest with an error, and a disc that
  // begins at track 2 would otherwise fail to load at all. The entries below
  // the lowest track keep what they had (zero after CdInit); the disc table
  // reads the starts from the lowest track on.
  const unsigned first = std::max<unsigned>(cache_.discInfo[1], 1);
  for (unsigned n = first; n <= last; ++n) {
    std::array<uint8_t, kTrackInfoLength> info{};
    info[1] = static_cast<uint8_t>(n);
    if (int16_t r = transport_.SendIoctlInput(transport_.Subunit(), info, kControlTrackInfo,
                                              kTrackInfoLength)) {
      return r;
    }
    cache_.trackStarts[n - 1] = LoadLe32(&info[2]);
  }
  return 0;
}

int16_t CdAudio::CdReadTrackStarts(std::span<PackedMsf> out, uint8_t& firstTrack) {
  if (int16_t r = ReadToc()) return r;
  const int first = cache_.discInfo[1];
  firstTrack = static_cast<uint8_t>(first);
  const int last = cache_.discInfo[2];  // at most 99 once ReadToc succeeded
  if (first > last + 1) return 0;
  for (int n = first; n <= last + 1; ++n) {
    const std::size_t k = static_cast<std::size_t>(n - first);
    if (k >= out.size()) break;
    // A lowest track of 0 names no track: its slot reads as address 0.
    out[k] = n >= 1 ? cache_.trackStarts[n - 1] : 0;
  }
  return 0;
}

int16_t CdAudio::CdPlay(int16_t track, int16_t offsetSec, int16_t lengthSec) {
  const uint8_t t = static_cast<uint8_t>(track);
  const uint8_t last = cache_.discInfo[2];
  // A track the cached table of contents has no start for would index past the
  // table; refuse it before anything is sent, so the drive is not even stopped.
  if (t == 0 || t > last || last > kMaxTrack) return kGeneralFailure;

  // Playing always begins from a stop request; its result does not matter.
  ++playRequests_;
  (void)transport_.SendStopAudio(transport_.Subunit());
  if (int16_t r = transport_.ReadQChannel(transport_.Subunit(), cache_.qChannel)) return r;

  const uint32_t offsetFrames = uint32_t{static_cast<uint16_t>(offsetSec)} * kFramesPerSecond;
  const uint32_t lengthFrames =
      lengthSec == -1 ? kToEnd : uint32_t{static_cast<uint16_t>(lengthSec)} * kFramesPerSecond;
  return PlayRange(t, offsetFrames, lengthFrames);
}

int16_t CdAudio::PlayRange(uint8_t track, uint32_t offsetFrames, uint32_t lengthFrames) {
  const uint8_t last = cache_.discInfo[2];
  if (track == 0 || track > last || last > kMaxTrack) return kGeneralFailure;
  // Unsigned 32-bit arithmetic throughout: an offset may carry the start into
  // later tracks, and a start past the lead-out wraps the count; the drive
  // judges such a request.
  const uint32_t start = MsfToFrames(cache_.trackStarts[track - 1]) + offsetFrames;
  const uint32_t remaining = MsfToFrames(cache_.trackStarts[last]) - start;
  const uint32_t count = lengthFrames == kToEnd ? remaining : std::min(lengthFrames, remaining);
  ++playRequests_;
  const int16_t r =
      transport_.SendPlayAudio(transport_.Subunit(), FramesToMsf(start), count, kRedBookAddressing);
  // A refused play leaves the drive on the range it had.
  if (r == 0) knownPlayStart_ = FramesToMsf(start);
  return r;
}

int16_t CdAudio::CdStop() {
  // The first request pauses a playing drive; the second drops the resume
  // point. Two requests reach a full stop from playing and from paused alike.
  ++playRequests_;
  if (int16_t r = transport_.SendStopAudio(transport_.Subunit())) return r;
  return transport_.SendStopAudio(transport_.Subunit());
}

int16_t CdAudio::CdPause() {
  // A status that cannot be read stays 0 (not paused): the pause is sent,
  // and its own result says whether the drive took it.
  int16_t status = 0;
  (void)CdGetAudioStatus(status);
  if (status != 0) return 0;
  ++playRequests_;
  return transport_.SendStopAudio(transport_.Subunit());
}

int16_t CdAudio::CdContinue() {
  // A status that cannot be read stays 0 (not paused): there is nothing to
  // continue, as with a drive that is not paused.
  int16_t status = 0;
  (void)CdGetAudioStatus(status);
  if (status == 0) return 0;
  ++playRequests_;
  return transport_.SendResumeAudio(transport_.Subunit());
}

int16_t CdAudio::CdGetAudioStatus(int16_t& out) {
  // Read into a copy so that a failed request, whatever the driver left in the
  // block, hands out the status word of the last successful read.
  std::array<uint8_t, kAudioStatusLength> block = cache_.audioStatus;
  const int16_t r = transport_.ReadAudioStatusBlock(transport_.Subunit(), block);
  if (r == 0) cache_.audioStatus = block;
  out = static_cast<int16_t>(LoadLe16(&cache_.audioStatus[1]));
  return r;
}

int16_t CdAudio::CdGetDiscInfo(DiscInfoRecord& out) {
  const int16_t r = transport_.ReadDiscInfoBlock(transport_.Subunit(), cache_.discInfo);
  if (r != 0) return r;
  // The application indexes its track arrays by this number: a highest track
  // above 99 is handed on as a failed read, like the table of contents.
  if (cache_.discInfo[2] > kMaxTrack) return kGeneralFailure;
  std::copy(cache_.discInfo.begin() + 1, cache_.discInfo.end(), out.begin());
  return 0;
}

int16_t CdAudio::CdGetPosition(PositionRecord& out) {
  const int16_t r = transport_.ReadQChannel(transport_.Subunit(), cache_.qChannel);
  if (r != 0) return r;
  std::copy(cache_.qChannel.begin() + 2, cache_.qChannel.end(), out.begin());
  return 0;
}

}  // namespace kesp
