// The web service's answers and the cache file, read as the outside text
// they are.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "drive/disc_titles.h"

namespace kesp::drive {
namespace {

using nlohmann::json;

// Shared by the answers, the cache files and the cover names. It is the ID of a 22-track table;
// the parser is handed ID and table separately, so TwoTracks() need not yield it.
constexpr const char* kDisc = "xUp1F2NkfP8s8jaeFn_Av3jNEI4-";
constexpr const char* kRelease = "0a1b2c3d-0000-4000-8000-00000000abcd";

// At 75 frames a second track 1 runs 60 × 75 = 4500 frames, from 150 to 4650, and track 2 runs 90
// × 75 = 6750 frames, to the lead-out at 11400. The lengths in the answers below are judged
// against these.
Toc TwoTracks() {  // 60 s and 90 s
  Toc toc;
  toc.first = 1;
  toc.last = 2;
  toc.tracks = {{1, 150, 150, 0, true}, {2, 150 + 4500, 150 + 4500, 0, true}};
  toc.leadOut = 150 + 4500 + 6750;
  return toc;
}

// Both lists run in step: lengthsMs needs an entry for each title, as it is indexed without a
// check.
json Medium(std::vector<int> lengthsMs, std::vector<std::string> titles, bool listsDisc) {
  json tracks = json::array();
  for (size_t i = 0; i < titles.size(); ++i)
    tracks.push_back({{"position", i + 1}, {"title", titles[i]}, {"length", lengthsMs[i]}});
  json discs = json::array();
  if (listsDisc) discs.push_back({{"id", kDisc}});
  return {{"position", 1}, {"track-count", titles.size()}, {"discs", discs}, {"tracks", tracks}};
}

// The second artist has no joinphrase, so the credit reads "Anna & Ben" only if the parser copes
// with the missing key.
json Release(const std::string& id, const std::string& title, json medium) {
  return {{"id", id},
          {"title", title},
          {"artist-credit", json::array({{{"name", "Anna"}, {"joinphrase", " & "}}, {{"name", "Ben"}}})},
          {"cover-art-archive", {{"front", true}}},
          {"media", json::array({medium})}};
}

// The disc's tracks last 60000 and 90000 ms. "Off" misses each by 30000 and "Right" by 100, yet
// both add up to the same 150000, so comparing totals could not tell them apart.
TEST(ParseDiscIdAnswer, TakesTheReleaseThatFitsTheDiscBest) {
  // The first release lists the disc but has a track too many, the second
  // fits in count but its lengths are off, the third fits best.
  const json answer = {
      {"id", kDisc},
      {"releases", json::array({
           Release("00000000-0000-4000-8000-000000000001", "Too Many",
                   Medium({60000, 90000, 1000}, {"a", "b", "c"}, true)),
           Release("00000000-0000-4000-8000-000000000002", "Off", Medium({30000, 120000}, {"a", "b"}, true)),
           Release(kRelease, "Right", Medium({60100, 89900}, {"One", "Two"}, true)),
       })}};
  Result<FoundTitles> parsed = ParseDiscIdAnswer(answer.dump(), kDisc, TwoTracks());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  FoundTitles found = std::move(parsed).value();
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.release, kRelease);
  EXPECT_EQ(found.text.title, "Right");
  EXPECT_EQ(found.text.performer, "Anna & Ben");
  // Three entries for two tracks: the index is the track number, and slot 0 belongs to no track.
  ASSERT_EQ(found.text.tracks.size(), 3u);
  EXPECT_EQ(found.text.tracks[1].title, "One");
  EXPECT_EQ(found.text.tracks[2].title, "Two");
  EXPECT_TRUE(found.frontCover);
  EXPECT_EQ(found.others, (std::vector<std::string>{"Too Many by Anna & Ben", "Off by Anna & Ben"}));
}

TEST(ParseDiscIdAnswer, CleansAndCutsWhatItTakes) {
  const std::string huge(100000, 'x');
  json release = Release(kRelease, "Bell\a and \x1b[31mred\x1b[0m", Medium({60000, 90000}, {huge, "Two\n"}, true));
  json answer = {{"releases", json::array({release})}};
  Result<FoundTitles> parsed = ParseDiscIdAnswer(answer.dump(), kDisc, TwoTracks());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  FoundTitles found = std::move(parsed).value();
  // Only the control bytes go, here BEL and ESC; the printable rest of the colour codes, [31m and
  // [0m, stays.
  EXPECT_EQ(found.text.title, "Bell and [31mred[0m");
  EXPECT_EQ(found.text.tracks[1].title, std::string(1024, 'x'));
  EXPECT_EQ(found.text.tracks[2].title, "Two");

  // A release whose identifier is not a UUID is never taken: it would go
  // into a URL.
  answer["releases"][0]["id"] = "../../etc";
  parsed = ParseDiscIdAnswer(answer.dump(), kDisc, TwoTracks());
  // A well-formed answer with no usable release is a success with found false; the malformed texts
  // below are errors, so a caller can tell the two apart.
  ASSERT_TRUE(parsed.ok());
  EXPECT_FALSE(parsed->found);

  for (const char* bad : {"", "{", "[1,2]", "{\"releases\": 5}"})
    EXPECT_FALSE(ParseDiscIdAnswer(bad, kDisc, TwoTracks()).ok()) << bad;
}

TEST(CacheText, ReadsBackWhatItWrote) {
  FoundTitles titles;
  titles.found = true;
  titles.release = kRelease;
  titles.text.title = "Album";
  titles.text.performer = "Anna";
  titles.text.tracks = {{}, {"One", ""}, {"Two", "Ben"}};
  titles.others = {"Other by Someone"};
  Result<CachedTitles> read = ReadCacheText(CacheText(kDisc, titles, std::string(kDisc) + "-front.png"), kDisc);
  ASSERT_TRUE(read.ok()) << read.error();
  const FoundTitles& back = read->titles;
  const std::string& cover = read->coverFile;
  EXPECT_TRUE(back.found);
  EXPECT_EQ(back.release, kRelease);
  EXPECT_EQ(back.text.title, "Album");
  ASSERT_EQ(back.text.tracks.size(), 3u);
  EXPECT_EQ(back.text.tracks[2].title, "Two");
  EXPECT_EQ(back.text.tracks[2].performer, "Ben");
  EXPECT_EQ(back.others, titles.others);
  EXPECT_EQ(cover, std::string(kDisc) + "-front.png");

  // A lookup that found nothing can be cached too, and reads back as a good file with found false.
  read = ReadCacheText(CacheText(kDisc, FoundTitles{}, ""), kDisc);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->titles.found);
}

TEST(CacheText, RefusesFilesItDidNotWriteForThisDisc) {
  FoundTitles titles;
  titles.found = true;
  titles.release = kRelease;
  titles.text.tracks = {{}, {"One", ""}};
  const json good = json::parse(CacheText(kDisc, titles, ""));
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
  };
  // Each row spoils one field of a fresh copy, so a refusal has a single cause. 100 is the first
  // number past the 99 tracks a disc can hold.
  const Case cases[] = {
      {"another disc", [](json& f) { f["disc"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAA-"; }},
      {"another format", [](json& f) { f["format"] = "something else"; }},
      {"no found flag", [](json& f) { f.erase("found"); }},
      {"a release that is no UUID", [](json& f) { f["release"] = "x/../y"; }},
      {"a cover name of its own", [](json& f) { f["cover"] = "../../.bashrc"; }},
      {"a track numbered 100", [](json& f) { f["tracks"][0]["number"] = 100; }},
      {"a track numbered -1", [](json& f) { f["tracks"][0]["number"] = -1; }},
      {"tracks that are no list", [](json& f) { f["tracks"] = "x"; }},
  };
  for (const Case& c : cases) {
    json file = good;
    c.spoil(file);
    const Result<CachedTitles> read = ReadCacheText(file.dump(), kDisc);
    EXPECT_FALSE(read.ok()) << c.what;
    EXPECT_TRUE(read.ok() || !read.error().empty()) << c.what;
  }
  // Cut off after a key, as a half-written file would be; it must come back as an error, not as an
  // exception.
  EXPECT_FALSE(ReadCacheText("{\"format\": \"kesp disc titles 1\", \"disc\"", kDisc).ok());
}

TEST(CoverFileName, NamesThePictureByItsBytesNeverByTheAnswer) {
  EXPECT_EQ(CoverFileName(kDisc, "\xFF\xD8\xFF\xE0"), std::string(kDisc) + "-front.jpg");
  EXPECT_EQ(CoverFileName(kDisc, "\x89PNG\r\n\x1a\n...."), std::string(kDisc) + "-front.png");
  // An empty name means the bytes are neither of the two picture kinds, as when a server sends a
  // web page in place of a cover.
  EXPECT_EQ(CoverFileName(kDisc, "<html>"), "");
}

}  // namespace
}  // namespace kesp::drive
