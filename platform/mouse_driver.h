// The mouse driver service: the INT 33h functions the player uses (0 to 5 and
// 9), bound to whatever mouse the host offers. The system reaches it only
// through MouseCall (mouse/mouse.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/display.h"

namespace kesp {

// The registers of one INT 33h call, as the driver sees them.
struct Int33Regs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
};

class MouseDriver {
 public:
  virtual ~MouseDriver() = default;

  // The host's test for a mouse; it stands in for the check of the INT 33h
  // vector and is asked once per run, by the first MouseCall.
  virtual bool Installed() = 0;

  // One INT 33h request. `memory` is what DX points at for function 9 (the
  // 64-byte mask block) and empty otherwise.
  virtual void Interrupt33(Int33Regs& regs, std::span<const uint8_t> memory) = 0;

  // The pointer as it is to be drawn over the presented frame.
  virtual PointerOverlay Pointer() const = 0;
};

// A mouse driver in software: position, buttons, press counts, the show/hide
// count and the pointer shape, answering the INT 33h functions 0 to 5 and 9.
// The bindings feed it the host's pointer movements and button presses.
class SoftMouseDriver : public MouseDriver {
 public:
  static constexpr int kButtons = 2;  // left (0) and right (1)

  explicit SoftMouseDriver(bool installed) : installed_(installed) { ResetDriver(); }

  bool Installed() override { return installed_; }
  void Interrupt33(Int33Regs& regs, std::span<const uint8_t> memory) override;
  PointerOverlay Pointer() const override;

  // Host input, in panel pixels; positions are clipped to the panel.
  void MoveTo(int x, int y);
  void Press(int button);
  void Release(int button);

  // The driver's state, for tests and the replay log.
  int x() const { return x_; }
  int y() const { return y_; }
  int showCount() const { return showCount_; }
  int shapeLoads() const { return shapeLoads_; }

 private:
  void ResetDriver();

  bool installed_;
  int x_ = 0, y_ = 0;
  // 0 = visible; every hide takes one off, every show adds one up to 0.
  int showCount_ = -1;
  int buttonsHeld_ = 0;  // bit 0 left, bit 1 right
  std::array<int, kButtons> pressCount_{};
  std::array<int, kButtons> lastPressX_{};
  std::array<int, kButtons> lastPressY_{};
  int hotX_ = 0, hotY_ = 0;
  std::array<uint16_t, 16> screenMask_{};
  std::array<uint16_t, 16> cursorMask_{};
  int shapeLoads_ = 0;  // function-9 requests that loaded a shape
};

// The driver's own pointer, shown until a program loads a shape: a slim arrow
// with its tip at the hot spot (0, 0).
struct PointerShapeMasks {
  std::array<uint16_t, 16> screenMask;
  std::array<uint16_t, 16> cursorMask;
};
PointerShapeMasks DefaultPointerShape();

}  // namespace kesp
