#include "app/follow_drive.h"

#include "app/actions.h"
#include "app/no_disc.h"

namespace kesp {

namespace {

// The drive stopped with no one of the player's own rules to blame: neither
// playing nor paused, and not resting at the disc's end, which the loops'
// end-of-disc rules answer themselves.
bool StoppedElsewhere(const DiscTable& disc, const DriveActivity& seen) {
  return !seen.playing && !seen.paused && !DriveAtDiscEnd(disc, seen);
}

// Playing a range that the player neither sent nor took over.
bool PlayingElsewhere(const CdAudio& cd, const DriveActivity& seen) {
  return seen.playing && seen.playStart != cd.KnownPlayStart();
}

}  // namespace

bool DriveAtDiscEnd(const DiscTable& disc, const DriveActivity& seen) {
  return disc.DiscLengthSec > 0 && seen.discSec >= disc.DiscLengthSec - 1;
}

bool DiscChanged(Player& p) {
  // Both are looked at, so that the media flag is taken in any case.
  const bool media = p.cd.TakeMediaChanged();
  return media || !p.disc.MatchesDrive(p.cd);
}

Flow FollowDriveInMainLoop(Player& p) {
  PlayerState& st = p.state;
  DiscTable& disc = p.disc;
  const DriveActivity seen = p.cd.SeenActivity();
  if (!seen.current) return Flow::kGoOn;
  if (st.SessionActive == 0) {
    // A paused drive is left alone, as at a "/P" start: only play is shown.
    if (!seen.playing) return Flow::kGoOn;
    ShowPlayState(p, Origin::kElsewhere);
    p.cd.AdoptDrivePlay();
    // The track it plays is the one the repeat rules and the readout follow.
    st.RememberedTrack = disc.CurrentTrack;
    st.ForceRefresh = 1;
    return Flow::kGoOn;
  }
  if (st.Playing != 1) return Flow::kGoOn;
  if (seen.paused) return PausePlay(p, Origin::kElsewhere);
  if (StoppedElsewhere(disc, seen)) {
    StopPlay(p, Origin::kElsewhere);
    return Flow::kGoOn;
  }
  if (PlayingElsewhere(p.cd, seen)) {
    p.cd.AdoptDrivePlay();
    st.RememberedTrack = disc.CurrentTrack;
    st.ForceRefresh = 1;
  }
  return Flow::kGoOn;
}

bool FollowDriveWhilePaused(Player& p) {
  const DriveActivity seen = p.cd.SeenActivity();
  if (!seen.current || seen.paused) return false;
  if (seen.playing) {
    // Resumed elsewhere; a play of another range is followed by the loop
    // the pause returns to.
    ResumePlay(p, Origin::kElsewhere);
  } else {
    StopPlay(p, Origin::kElsewhere);
  }
  return true;
}

PlayOrderFollow FollowDriveInPlayOrder(Player& p, int16_t track) {
  const DriveActivity seen = p.cd.SeenActivity();
  if (!seen.current) return PlayOrderFollow::kGoOn;
  if (seen.paused) {
    if (PausePlay(p, Origin::kElsewhere) == Flow::kQuit) return PlayOrderFollow::kQuit;
    // As after the loop's own "A": a pause that ended the session (a stop,
    // the wait for a disc) ends the play order.
    return p.state.SessionActive == 1 ? PlayOrderFollow::kGoOn : PlayOrderFollow::kEnded;
  }
  if (StoppedElsewhere(p.disc, seen)) return PlayOrderFollow::kEnded;
  if (PlayingElsewhere(p.cd, seen)) {
    // A seek within the playing track is taken over; another track ends the
    // play order, and the main loop then follows that track as normal play.
    if (seen.track != track) return PlayOrderFollow::kEnded;
    p.cd.AdoptDrivePlay();
  }
  return PlayOrderFollow::kGoOn;
}

}  // namespace kesp
