// Titles for a disc from outside it: the MusicBrainz web service's answer
// for the disc's ID, and the local cache that keeps what it said. Both are
// outside text: every field is checked for type and size and cleaned as a
// sheet's text is, and nothing from them ever names a file.
#pragma once

#include <string>
#include <vector>

#include "drive/disc.h"

namespace kesp::drive {

// What was found for one disc ID.
struct FoundTitles {
  bool found = false;               // false: the service knows no release with this disc
  std::string release;              // the chosen release's MBID (a checked UUID), when found
  DiscText text;                    // its album, performer and track titles
  std::vector<std::string> others;  // the names of the other releases that hold the disc
  bool frontCover = false;          // the Cover Art Archive has a front picture of the release
};

// Parses the web service's JSON answer to a disc ID lookup
// (/ws/2/discid/ID?inc=artists+recordings). Where several releases hold the
// disc, the one whose medium fits `toc` best is taken: the medium that lists
// this disc ID, then the one with the disc's number of tracks, then the one
// whose track lengths differ least from the disc's. Refused when the answer
// is not such JSON.
Result<FoundTitles> ParseDiscIdAnswer(const std::string& json, const std::string& discId, const Toc& toc);

// The cache file's text for `discId`: what was found, or that nothing was.
// `coverFile` is the name of the cover picture beside it, "" for none.
std::string CacheText(const std::string& discId, const FoundTitles& titles, const std::string& coverFile);

// What a cache file holds: the titles, and the name of the cover picture
// beside it ("" for none), only ever one of the names CoverFileName gives.
struct CachedTitles {
  FoundTitles titles;
  std::string coverFile;
};

// Reads a cache file's text back. Refused when it is not a cache file of
// this program for this very disc, or a field is not what it must be; the
// texts are cleaned again, as nothing on disk is trusted blindly.
Result<CachedTitles> ReadCacheText(const std::string& text, const std::string& discId);

// The name the cover picture of disc `discId` takes in the cache folder,
// chosen here and never taken from an answer: ID-front.jpg or ID-front.png,
// by what the picture's first bytes say it is. "" when they say neither.
std::string CoverFileName(const std::string& discId, const std::string& pictureStart);

// True for a MusicBrainz identifier: a UUID in lower-case hex with dashes.
bool IsMbid(const std::string& text);

// Outside text as it may be shown: PrintableText, cut to `limit` bytes
// without splitting a character.
std::string CleanOutsideText(const std::string& text, size_t limit = 1024);

}  // namespace kesp::drive
