// The service's settings file, $XDG_CONFIG_HOME/kesp/mscdex.conf, and the
// folders the service keeps its cache in.
//
// The file holds lines of `key = value`; blank lines and lines starting with
// # are ignored. Keys: `lookup` (yes/no, on/off, true/false: look each new
// disc up on MusicBrainz; off when not set), `musicbrainz-server` and
// `coverart-server` (URLs of a mirror, or of a test's own server).
#pragma once

#include <string>

#include "platform/result.h"

#include "drive/service/titles.h"

namespace kesp::drive {

// $XDG_CONFIG_HOME/kesp/mscdex.conf, else ~/.config/kesp/mscdex.conf; ""
// when neither variable gives an absolute folder.
std::string SettingsPath();

// $XDG_CACHE_HOME/kesp/discs, else ~/.cache/kesp/discs; "" likewise.
std::string DiscCacheFolder();

// Reads the settings file at `path` into `settings`. A missing file is no
// settings at all. Refused (naming the file and line) when a line cannot be
// understood, so that a mistyped setting is never silently lost.
Result<void> ReadSettings(const std::string& path, TitleSettings& settings);

}  // namespace kesp::drive
