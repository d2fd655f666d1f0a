/*
 * Keeps two copies of what is presented: the latest frame offered while open, and the one counted
 * as shown, which changes only while enabled and when something visible differs. Disabling
 * therefore freezes ShownFrame and the PNG, while the PGM still follows new frames.
 */
#include "platform/script/headless_display.h"

#include <cstring>

#include "platform/frame.h"
#include "platform/script/png_write.h"

namespace kesp {

namespace {

bool SamePointer(const PointerOverlay& a, const PointerOverlay& b) {
  if (a.visible != b.visible) return false;
  // Hidden pointers are equal wherever they stand, so moving one does not count as a new frame.
  if (!a.visible) return true;
  return a.x == b.x && a.y == b.y && a.hotX == b.hotX && a.hotY == b.hotY &&
         a.screenMask == b.screenMask && a.cursorMask == b.cursorMask;
}

}  // namespace

bool HeadlessDisplay::Open() {
  if (!canOpen_) return false;
  open_ = true;
  return true;
}

void HeadlessDisplay::Close() { open_ = false; }

void HeadlessDisplay::Present(const uint8_t* pixels, const PaletteTable& palette, const PointerOverlay& pointer) {
  if (!open_) return;
  std::memcpy(latest_.data(), pixels, latest_.size());
  if (!enabled_) return;
  // Without shownAny_, a first frame equal to the zeroed members would go uncounted.
  if (shownAny_ && latest_ == shown_ && palette == shownPalette_ && SamePointer(pointer, shownPointer_)) return;
  shown_ = latest_;
  shownPalette_ = palette;
  shownPointer_ = pointer;
  shownAny_ = true;
  ++presentCount_;
}

std::vector<uint8_t> HeadlessDisplay::ShownFrame() const {
  if (!shownAny_) return std::vector<uint8_t>(kFrameBytes, 0);
  return ComposeFrame(shown_.data(), shownPalette_, shownPointer_);
}

bool HeadlessDisplay::Screenshot(const std::string& path, std::string* error) const {
  // When the PNG fails, the PGM is not tried, so `error` keeps the first reason.
  return WritePng(path + ".png", kScreenWidth, kScreenHeight, ShownFrame(), error) &&
         WritePgm(path + ".pgm", kScreenWidth, kScreenHeight, latest_, error);
}

void HeadlessDisplay::SetTitle(const std::string& title) {
  if (titles_.empty() || titles_.back() != title) titles_.push_back(title);
}

}  // namespace kesp
