/*
 * Hands out three built-in lists of numbers through one cursor and copies two pictures out of
 * them. The cursor's position lives in its public state, which Read advances and RestoreTo resets.
 * LoadPanelImages expects a cursor at the start of the first list.
 */
#include "panel/artwork.h"

#include "panel/artwork_data.h"

namespace kesp {

const ArtworkData& BuiltInArtwork() {
  static const ArtworkData data{{kPictureImageList, kSmallImageList, kGlyphRowList}};
  return data;
}

std::optional<int16_t> ArtworkCursor::Read() {
  // A loop rather than a single test, so an empty list is passed over too.
  while (state.list < kArtworkLists) {
    const std::span<const int16_t> list = data_.lists[static_cast<size_t>(state.list)];
    if (state.index < list.size()) return list[state.index++];
    ++state.list;
    state.index = 0;
  }
  return std::nullopt;
}

void ArtworkCursor::RestoreTo(ArtworkList list) {
  state.list = static_cast<int>(list);
  state.index = 0;
}

bool LoadPanelImages(ArtworkCursor& cursor, PanelImages& images) {
  for (size_t i = 0; i < kPictureImageLoaded; ++i) {
    const std::optional<int16_t> v = cursor.Read();
    if (!v) return false;
    images.PictureImage[i] = *v;
  }
  // The loop above stops 9 values short of the 1,242 in the built-in list; without this jump those
  // 9 would open the small picture.
  cursor.RestoreTo(ArtworkList::SmallImage);
  for (int16_t& word : images.SmallImage) {
    const std::optional<int16_t> v = cursor.Read();
    if (!v) return false;
    word = *v;
  }
  return true;
}

std::span<const uint16_t> BitmapWords(std::span<const int16_t> words) {
  // A signed word and its unsigned counterpart may name the same storage.
  return {reinterpret_cast<const uint16_t*>(words.data()), words.size()};
}

}  // namespace kesp
