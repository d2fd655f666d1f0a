// The scripted display: keeps what the system presents instead of showing it,
// and writes screenshots of it on request.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace kesp {

class HeadlessDisplay : public Display {
 public:
  // `canOpen` false stands for a machine without a graphics display, on
  // which SetMode(12) fails.
  explicit HeadlessDisplay(bool canOpen = true) : canOpen_(canOpen) {}

  [[nodiscard]] bool Open() override;
  void Close() override;
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void Present(const uint8_t* pixels, const PaletteTable& palette, const PointerOverlay& pointer) override;
  // Records each title that differs from the one before.
  void SetTitle(const std::string& title) override;
  const std::vector<std::string>& titles() const { return titles_; }

  bool open() const { return open_; }
  bool enabled() const { return enabled_; }
  // Frames that differed from the one showing before them.
  uint64_t presentCount() const { return presentCount_; }

  // The frame the user sees: the last one presented while the display was
  // enabled (black before the first), as RGB with the pointer on top.
  std::vector<uint8_t> ShownFrame() const;
  // The colour numbers of the last frame offered, shown or not.
  const std::array<uint8_t, kScreenWidth * kScreenHeight>& LatestPixels() const { return latest_; }

  // Writes NAME.png (the shown frame) and NAME.pgm (the latest colour
  // numbers, P5 with maxval 15). False with a message in `error` on failure.
  [[nodiscard]] bool Screenshot(const std::string& pathWithoutExtension, std::string* error = nullptr) const;

 private:
  bool canOpen_;
  bool open_ = false;
  bool enabled_ = true;
  bool shownAny_ = false;
  uint64_t presentCount_ = 0;
  std::array<uint8_t, kScreenWidth * kScreenHeight> latest_{};
  std::array<uint8_t, kScreenWidth * kScreenHeight> shown_{};
  PaletteTable shownPalette_{};
  PointerOverlay shownPointer_;
  std::vector<std::string> titles_;
};

}  // namespace kesp
