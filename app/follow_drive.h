// The drive is the one truth. Other programs act on the same drive as the
// open panel (the command line from another terminal, the desktop's media
// keys through the service, the service's own verbs, a service restarted with
// another disc), so each loop compares what the drive does with what the
// panel shows and follows the drive with the panel's own drawings. It judges
// only the answers that the loops' requests bring anyway (CdInit's audio
// status, the busy bit of its request, the Q-channel, the media byte and the
// table of contents) and never asks the drive for anything to make it match
// the picture.
#pragma once

#include "app/player.h"

namespace kesp {

// True when the disc in the drive is not the one the panel's track table was
// built for: the drive said its media changed, or its table of contents is
// another. The caller shows it as the no-disc state (WaitForDisc), which reads
// the new table. Only after a CdInit that returned 0.
bool DiscChanged(Player& p);

// The main loop, after its position read: play started elsewhere shows the
// play state, a stop the stopped panel, a pause runs the pause loop, another
// track becomes the one the panel follows.
Flow FollowDriveInMainLoop(Player& p);

// The pause loop, after a CdInit that returned 0: true when the drive was
// resumed or stopped elsewhere and the panel now shows that, which ends the
// pause loop.
bool FollowDriveWhilePaused(Player& p);

// What another program did during programmed or random play, judged at the end
// of the loop's pass.
enum class PlayOrderFollow {
  kGoOn,       // nothing, or a pause that has been followed
  kEnded,      // the drive was stopped, or plays a track other than `track`, or a
               // pause followed from elsewhere ended the session: the loop ends
  kQuit,
};
PlayOrderFollow FollowDriveInPlayOrder(Player& p, int16_t track);

// The disc's end as the drive's own answer gives it: its running time has
// reached the second before the lead-out (see DiscAtEnd).
bool DriveAtDiscEnd(const DiscTable& disc, const DriveActivity& seen);

}  // namespace kesp
