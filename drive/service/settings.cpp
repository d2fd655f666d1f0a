/*
 * Works out from the environment where the settings file and the cache folder lie, and parses the
 * settings file line by line into the caller's settings. Both paths follow one rule for choosing
 * the folder and come out empty when it finds none. Parsing stops at the first line it cannot
 * accept, with the values of earlier lines already stored.
 */
#include "drive/service/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kesp::drive {

namespace {

// A relative value counts as unset. With XDG_CONFIG_HOME unset and HOME=/home/me, the settings
// folder is /home/me/.config.
std::string FolderFrom(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/" + fallback;
  return {};
}

std::string Trim(const std::string& text) {
  // The \r is in the set because getline leaves it on lines that end in CRLF.
  const size_t from = text.find_first_not_of(" \t\r");
  if (from == std::string::npos) return {};
  return text.substr(from, text.find_last_not_of(" \t\r") - from + 1);
}

}  // namespace

std::string SettingsPath() {
  const std::string folder = FolderFrom("XDG_CONFIG_HOME", ".config");
  return folder.empty() ? "" : folder + "/kesp/mscdex.conf";
}

std::string DiscCacheFolder() {
  const std::string folder = FolderFrom("XDG_CACHE_HOME", ".cache");
  return folder.empty() ? "" : folder + "/kesp/discs";
}

Result<void> ReadSettings(const std::string& path, TitleSettings& settings) {
  std::ifstream in(path);
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return Failure{"cannot read " + path + ": " + std::strerror(errno)};
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = path + " line " + std::to_string(number) + ": ";
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    // Only the first = splits the line, so a value may contain further ones. When a key is
    // repeated, the last line wins.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
      return Failure{where + "expected `key = value`"};
    }
    const std::string key = Trim(text.substr(0, equals));
    const std::string value = Trim(text.substr(equals + 1));
    if (key == "lookup") {
      if (value == "yes" || value == "on" || value == "true") {
        settings.lookup = true;
      } else if (value == "no" || value == "off" || value == "false") {
        settings.lookup = false;
      } else {
        return Failure{where + "lookup takes yes or no, not \"" + value + "\""};
      }
    } else if (key == "musicbrainz-server" || key == "coverart-server") {
      if (const Result<void> fit = CheckServerUrl(value, true); !fit) {
        return Failure{where + key + ": " + fit.error()};
      }
      (key == "musicbrainz-server" ? settings.musicBrainz : settings.coverArt) = value;
    } else {
      return Failure{where + "unknown setting \"" + key + "\" (settings: lookup, musicbrainz-server, coverart-server)"};
    }
  }
  return {};
}

}  // namespace kesp::drive
