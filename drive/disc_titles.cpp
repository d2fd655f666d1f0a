/*
 * Turns a MusicBrainz answer for a disc into album, performer and track titles, and carries that
 * result to and from the text of a cache file. ParseDiscIdAnswer scores the media in the answer
 * against the disc's table of contents and fills a FoundTitles; CacheText writes one as JSON and
 * ReadCacheText rebuilds it. The helpers Text, Credit and Array give an empty string or null for a
 * member of the wrong type, and the two parsers decide which of those gaps are failures. The
 * functions work on strings alone and keep nothing between calls.
 */
#include "drive/disc_titles.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/printable_text.h"

namespace kesp::drive {

namespace {

using nlohmann::json;

// ReadCacheText compares this string exactly, so changing it makes it refuse the files written
// before.
constexpr const char* kCacheFormat = "kesp disc titles 1";
// Other releases named in `mscdex status --long`, at most.
constexpr size_t kMaxOthers = 20;

// A string member of `object`, cleaned; "" when it is missing or not a string.
std::string Text(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return CleanOutsideText(it->get<std::string>());
}

// An "artist-credit" list as the service writes it: names joined by their
// join phrases ("A feat. B").
std::string Credit(const json& object) {
  if (!object.is_object()) return {};
  const auto it = object.find("artist-credit");
  if (it == object.end() || !it->is_array()) return {};
  std::string text;
  // The loop stops once the text passes 1024 bytes, so a huge list costs little; the final call
  // then cuts it to that limit.
  for (const json& part : *it) {
    text += Text(part, "name") + Text(part, "joinphrase");
    if (text.size() > 1024) break;
  }
  return CleanOutsideText(text);
}

// The pointer leads into `object` itself, so it is good only as long as the parsed JSON lives.
// Null means missing or not an array.
const json* Array(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? &*it : nullptr;
}

// How well a medium fits the disc: lower is better.
double MediumScore(const json& medium, const std::string& discId, const std::vector<int64_t>& lengthsMs) {
  // The score adds three tiers whose weights keep them apart: 1e12 when the disc ID is not listed,
  // 1e9 for each track too many or too few, then the length differences in milliseconds. A medium
  // that lists the disc but has one track too many and is 500 ms off in total scores 1000000500,
  // still better than an unlisted one.
  double score = 0;
  bool listsDisc = false;
  if (const json* discs = Array(medium, "discs"))
    for (const json& d : *discs)
      if (Text(d, "id") == discId) listsDisc = true;
  if (!listsDisc) score += 1e12;
  const json* tracks = Array(medium, "tracks");
  const size_t count = tracks ? tracks->size() : 0;
  score += 1e9 * static_cast<double>(count > lengthsMs.size() ? count - lengthsMs.size() : lengthsMs.size() - count);
  for (size_t i = 0; tracks && i < count && i < lengthsMs.size(); ++i) {
    const json& t = (*tracks)[i];
    const auto length = t.is_object() ? t.find("length") : t.end();
    if (t.is_object() && length != t.end() && length->is_number())
      score += std::abs(length->get<double>() - static_cast<double>(lengthsMs[i]));
    else
      score += 1e6;  // a track of unknown length fits worse than any known one
  }
  return score;
}

// Builds a display name such as "Title by Artist (1999, GB)", leaving out the parts that are
// missing.
std::string ReleaseName(const json& release) {
  std::string name = Text(release, "title");
  if (name.empty()) name = "(untitled)";
  const std::string by = Credit(release);
  if (!by.empty()) name += " by " + by;
  std::string detail = Text(release, "date");
  const std::string country = Text(release, "country");
  if (!country.empty()) detail += (detail.empty() ? "" : ", ") + country;
  if (!detail.empty()) name += " (" + detail + ")";
  return CleanOutsideText(name, 256);
}

}  // namespace

std::string CleanOutsideText(const std::string& text, size_t limit) {
  std::string out = PrintableText(text);
  if (out.size() <= limit) return out;
  // Steps back over UTF-8 continuation bytes to the start of the character the limit falls in.
  // With a limit of 4 and a three-byte character at bytes 3 to 5, `at` goes from 4 to 3 and the
  // whole character is dropped. Reading out[limit] is in range because the text is longer than the
  // limit here.
  size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(out[at]) & 0xC0) == 0x80) --at;
  out.resize(at);
  return out;
}

bool IsMbid(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

Result<FoundTitles> ParseDiscIdAnswer(const std::string& text, const std::string& discId, const Toc& toc) {
  FoundTitles out;
  // The false turns exceptions off: bad JSON gives a discarded value, which the next line tests.
  const json answer = json::parse(text, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    return Failure{"the answer is not JSON"};
  }
  const json* releases = Array(answer, "releases");
  if (!releases) {
    // A CD stub or an answer without releases: nothing usable for this disc.
    if (answer.contains("error") || answer.contains("id")) return out;
    return Failure{"the answer holds no releases"};
  }
  // Only audio tracks get a length, as a medium's track list is matched against those alone. A
  // track runs to the start of the next one, audio or not, and the last to the lead-out: 15000
  // frames at 75 a second make 200000 ms.
  std::vector<int64_t> lengthsMs;
  for (size_t i = 0; i < toc.tracks.size(); ++i) {
    if (!toc.tracks[i].audio) continue;
    const uint32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadOut;
    lengthsMs.push_back(int64_t{end - toc.tracks[i].start} * 1000 / kFramesPerSecond);
  }
  // Both pointers lead into `answer`, which must stay unchanged until the titles are copied out.
  const json* best = nullptr;
  const json* bestMedium = nullptr;
  double bestScore = std::numeric_limits<double>::infinity();
  for (const json& release : *releases) {
    if (!release.is_object() || !IsMbid(Text(release, "id"))) continue;
    const json* media = Array(release, "media");
    if (!media) continue;
    for (const json& medium : *media) {
      if (!medium.is_object()) continue;
      const double score = MediumScore(medium, discId, lengthsMs);
      // Strictly less, so of equal scores the first in the answer wins.
      if (score < bestScore) {
        bestScore = score;
        best = &release;
        bestMedium = &medium;
      }
    }
  }
  if (!best) return out;  // no release we can use: as good as none
  out.found = true;
  out.release = Text(*best, "id");
  out.text.title = Text(*best, "title");
  out.text.performer = Credit(*best);
  const auto art = best->find("cover-art-archive");
  if (art != best->end() && art->is_object()) {
    const auto front = art->find("front");
    out.frontCover = front != art->end() && front->is_boolean() && front->get<bool>();
  }
  // The medium's tracks in order are the disc's audio tracks in order.
  std::vector<uint8_t> numbers;
  for (const TocTrack& t : toc.tracks)
    if (t.audio) numbers.push_back(t.number);
  // The tracks are indexed by track number, so slot 0 stays blank, as does the slot of a data
  // track. Audio tracks 2 to 5 need six slots. The size comes from the last number, which relies
  // on the numbers rising through the table of contents.
  out.text.tracks.resize(numbers.empty() ? 1 : numbers.back() + 1u);
  if (const json* tracks = Array(*bestMedium, "tracks")) {
    // Tracks beyond the shorter of the two lists are ignored, and disc tracks without a partner
    // keep blank titles.
    for (size_t i = 0; i < tracks->size() && i < numbers.size(); ++i) {
      const json& t = (*tracks)[i];
      DiscText::Track& own = out.text.tracks[numbers[i]];
      own.title = Text(t, "title");
      // A track without its own title takes that of its recording. The contains test must come
      // first, as [] on a const object needs the key to exist.
      if (own.title.empty() && t.is_object() && t.contains("recording")) own.title = Text(t["recording"], "title");
      own.performer = Credit(t);
      if (own.performer.empty() && t.is_object() && t.contains("recording")) own.performer = Credit(t["recording"]);
    }
  }
  for (const json& release : *releases) {
    // The chosen release is told apart by its address, not its ID. Releases passed over above for
    // a bad ID or no media are still named here.
    if (&release == best || !release.is_object()) continue;
    if (out.others.size() >= kMaxOthers) break;
    out.others.push_back(ReleaseName(release));
  }
  return out;
}

std::string CacheText(const std::string& discId, const FoundTitles& titles, const std::string& coverFile) {
  // A disc that was not found gets a file too, with just these three members, which ReadCacheText
  // reads back as a success with `found` false.
  json file = {{"format", kCacheFormat}, {"disc", discId}, {"found", titles.found}};
  if (titles.found) {
    file["release"] = titles.release;
    file["album"] = titles.text.title;
    file["performer"] = titles.text.performer;
    json tracks = json::array();
    for (size_t n = 1; n < titles.text.tracks.size(); ++n)
      tracks.push_back({{"number", n}, {"title", titles.text.tracks[n].title},
                        {"performer", titles.text.tracks[n].performer}});
    file["tracks"] = tracks;
    file["others"] = titles.others;
    // The picture's name stands in for frontCover, which is not written: a front cover known of
    // but without a file reads back as false.
    if (!coverFile.empty()) file["cover"] = coverFile;
  }
  // Invalid UTF-8 cannot reach here (every text was cleaned), but a dump
  // must never throw in the lookup thread.
  return file.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<CachedTitles> ReadCacheText(const std::string& text, const std::string& discId) {
  CachedTitles entry;
  FoundTitles& out = entry.titles;
  std::string& coverFile = entry.coverFile;
  const json file = json::parse(text, nullptr, false);
  if (file.is_discarded() || !file.is_object()) {
    return Failure{"it is not JSON"};
  }
  if (Text(file, "format") != kCacheFormat) {
    return Failure{"it is not a cache file of this version"};
  }
  if (Text(file, "disc") != discId) {
    return Failure{"it is for another disc"};
  }
  const auto found = file.find("found");
  if (found == file.end() || !found->is_boolean()) {
    return Failure{"it does not say whether the disc was found"};
  }
  out.found = found->get<bool>();
  if (!out.found) return entry;
  out.release = Text(file, "release");
  if (!IsMbid(out.release)) {
    return Failure{"its release is not a MusicBrainz identifier"};
  }
  out.text.title = Text(file, "album");
  out.text.performer = Text(file, "performer");
  const json* tracks = Array(file, "tracks");
  if (!tracks || tracks->size() > 99) {
    return Failure{"its track list is missing or longer than a disc"};
  }
  // Slot 0 exists even for an empty list, the same layout ParseDiscIdAnswer gives.
  out.text.tracks.resize(1);
  for (const json& t : *tracks) {
    const auto number = t.is_object() ? t.find("number") : t.end();
    // The type test comes before the range test, so -1, 2.0 and "3" are refused without being
    // converted.
    if (!t.is_object() || number == t.end() || !number->is_number_unsigned() || number->get<uint64_t>() < 1 ||
        number->get<uint64_t>() > 99) {
      return Failure{"a track has no number from 1 to 99"};
    }
    const size_t n = number->get<size_t>();
    // Tracks may come in any order: the list only grows, to 100 slots at most. Numbers left out
    // stay blank, and a repeated number overwrites the earlier entry.
    if (out.text.tracks.size() <= n) out.text.tracks.resize(n + 1);
    out.text.tracks[n] = {Text(t, "title"), Text(t, "performer")};
  }
  if (const json* others = Array(file, "others"))
    for (const json& o : *others)
      if (o.is_string() && out.others.size() < kMaxOthers) out.others.push_back(CleanOutsideText(o.get<std::string>(), 256));
  const std::string cover = Text(file, "cover");
  if (!cover.empty()) {
    // Only the two names CoverFileName can build for this disc pass, so a name with a path in it
    // is refused.
    if (cover != discId + "-front.jpg" && cover != discId + "-front.png") {
      return Failure{"it names a cover picture this program never writes"};
    }
    coverFile = cover;
    out.frontCover = true;
  }
  return entry;
}

std::string CoverFileName(const std::string& discId, const std::string& pictureStart) {
  // The casts matter where char is signed: there the byte 0xFF reads as -1 and would never equal
  // 0xFF.
  if (pictureStart.size() >= 3 && static_cast<unsigned char>(pictureStart[0]) == 0xFF &&
      static_cast<unsigned char>(pictureStart[1]) == 0xD8 && static_cast<unsigned char>(pictureStart[2]) == 0xFF)
    return discId + "-front.jpg";
  // The signature holds no zero byte, so the comparison covers its full eight bytes; a shorter
  // start does not match.
  if (pictureStart.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return discId + "-front.png";
  return {};
}

}  // namespace kesp::drive
