// The player's built-in artwork: three lists of signed 16-bit values read in
// order by a data cursor, and the two pictures the panel start-up loads from
// them for the whole run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kesp {

// The lists, in the order the cursor runs through them.
enum class ArtworkList : int {
  PictureImage = 0,  // the larger picture's list (1,242 values)
  SmallImage = 1,    // the smaller picture's list (202 values)
  GlyphRows = 2,     // the caption glyphs' 128 row words
};
constexpr int kArtworkLists = 3;

// The values of the three lists; by default the built-in ones.
struct ArtworkData {
  std::array<std::span<const int16_t>, kArtworkLists> lists;
};
const ArtworkData& BuiltInArtwork();

// Where the cursor stands: the list and the index of the next value in it.
// At the start of the run it stands at the first value of the first list.
struct ArtworkCursorState {
  int list = 0;
  size_t index = 0;
};

class ArtworkCursor {
 public:
  // The data outlives the cursor (the built-in lists live for the whole run).
  explicit ArtworkCursor(const ArtworkData& data = BuiltInArtwork()) : data_(data) {}

  // The next value. At the end of a list the cursor goes on with the first
  // value of the next; past the last value of the last list there is none.
  std::optional<int16_t> Read();

  // Moves the cursor to the first value of `list`.
  void RestoreTo(ArtworkList list);

  ArtworkCursorState state;

 private:
  const ArtworkData& data_;
};

// The two pictures, loaded once by the panel start-up and kept for the run.
struct PanelImages {
  // The larger picture, a 236×22 planar bitmap whose bitmap would take 1,322
  // words; only elements 0 to 1,232 are loaded, so its last row stays zero.
  std::array<int16_t, 1331> PictureImage{};
  // The smaller picture, a 47×16 planar bitmap (194 words and padding).
  std::array<int16_t, 202> SmallImage{};
};
constexpr size_t kPictureImageLoaded = 1233;

// The two loads of the panel start-up: the first 1,233 values at the cursor
// into PictureImage (the rest of that list is not read), then the whole
// smaller list into SmallImage. False when the data ran out before; what
// was read stays and the rest of both pictures keeps its old words.
[[nodiscard]] bool LoadPanelImages(ArtworkCursor& cursor, PanelImages& images);

// A picture's words as the bitmap operations take them (the same bits).
std::span<const uint16_t> BitmapWords(std::span<const int16_t> words);

}  // namespace kesp
