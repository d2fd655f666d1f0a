// A disc's identity as the disc databases know it: the MusicBrainz disc ID
// and the older freedb ID, both computed from the table of contents alone,
// so that a real drive, an image, an album folder and a tone disc with the
// same table are the same disc.
#pragma once

#include <string>

#include "drive/disc.h"

namespace kesp::drive {

struct DiscIds {
  std::string musicBrainz;  // 28 characters of [A-Za-z0-9._-]; empty when the table has no audio
  std::string freedb;       // 8 lower-case hex digits; empty likewise
};

// The IDs of the disc with table `toc`. A data track after the audio (an
// enhanced CD) is left out, and the audio then ends 11400 frames (2:32, the
// second session's lead-out and lead-in) before it, as MusicBrainz counts
// such discs; a data track before the audio (a mixed-mode CD) counts.
DiscIds IdentifyDisc(const Toc& toc);

// True for text that can be a MusicBrainz disc ID: 28 characters of its
// alphabet. Such a name is safe as a file name (never "." or "..").
bool IsDiscIdText(const std::string& text);

}  // namespace kesp::drive
