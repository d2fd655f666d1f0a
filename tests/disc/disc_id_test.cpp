#include <gtest/gtest.h>

#include "drive/disc_id.h"

namespace kesp::drive {
namespace {

Toc FromOffsets(const std::vector<uint32_t>& starts, uint32_t leadOut) {
  Toc toc;
  toc.first = 1;
  toc.last = static_cast<uint8_t>(starts.size());
  for (size_t i = 0; i < starts.size(); ++i)
    toc.tracks.push_back({static_cast<uint8_t>(i + 1), starts[i], starts[i], 0, true});
  toc.leadOut = leadOut;
  return toc;
}

// The 22-track table libdiscid's own test computes its IDs for.
Toc LibdiscidExample() {
  return FromOffsets({150, 9700, 25887, 39297, 53795, 63735, 77517, 94877, 107270, 123552, 135522,
                      148422, 161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932,
                      288750},
                     303602);
}

TEST(IdentifyDisc, GivesTheIdsLibdiscidDocumentsForItsExample) {
  const DiscIds ids = IdentifyDisc(LibdiscidExample());
  EXPECT_EQ(ids.musicBrainz, "xUp1F2NkfP8s8jaeFn_Av3jNEI4-");
  EXPECT_EQ(ids.freedb, "370fce16");
  EXPECT_TRUE(IsDiscIdText(ids.musicBrainz));
}

TEST(IdentifyDisc, LeavesADataTrackAfterTheAudioOut) {
  // The example as an enhanced CD: a data session after the audio, which
  // ends 11400 frames before the data track begins.
  Toc enhanced = LibdiscidExample();
  enhanced.tracks.push_back({23, 303602 + 11400, 303602 + 11400, 4, false});
  enhanced.last = 23;
  enhanced.leadOut = 303602 + 11400 + 50000;
  EXPECT_EQ(IdentifyDisc(enhanced).musicBrainz, "xUp1F2NkfP8s8jaeFn_Av3jNEI4-");

  // A data track first counts, so the ID differs from the audio alone.
  Toc mixed = LibdiscidExample();
  mixed.tracks[0].audio = false;
  EXPECT_FALSE(IdentifyDisc(mixed).musicBrainz.empty());

  Toc dataOnly = FromOffsets({150}, 20000);
  dataOnly.tracks[0].audio = false;
  EXPECT_EQ(IdentifyDisc(dataOnly).musicBrainz, "");
}

TEST(IdentifyDisc, ATableAndTheSameTableAsToneDiscAgree) {
  // The disc ID comes from the table alone: a tone disc of 10, 20 and 30
  // seconds has the ID of the same table written out by hand.
  const std::unique_ptr<DiscSource> tones = MakeToneDisc({10, 20, 30}).value();
  const Toc byHand = FromOffsets({150, 150 + 750, 150 + 750 + 1500}, 150 + 750 + 1500 + 2250);
  EXPECT_EQ(IdentifyDisc(tones->GetToc()).musicBrainz, IdentifyDisc(byHand).musicBrainz);
  EXPECT_NE(IdentifyDisc(byHand).musicBrainz, IdentifyDisc(LibdiscidExample()).musicBrainz);
}

TEST(IsDiscIdText, TakesOnlyTheIdAlphabet) {
  EXPECT_TRUE(IsDiscIdText("xUp1F2NkfP8s8jaeFn_Av3jNEI4-"));
  for (const char* bad : {"", "..", "xUp1F2NkfP8s8jaeFn_Av3jNEI4", "xUp1F2NkfP8s8jaeFn/Av3jNEI4-",
                          "xUp1F2NkfP8s8jaeFn_Av3jNEI4-x"})
    EXPECT_FALSE(IsDiscIdText(bad)) << bad;
}

}  // namespace
}  // namespace kesp::drive
