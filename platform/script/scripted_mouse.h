// The scripted binding's mouse: present or absent for the whole run, moved and
// pressed by the script, with a log of the driver requests it received.
#pragma once

#include <vector>

#include "platform/mouse_driver.h"

namespace kesp {

class ScriptedMouse : public SoftMouseDriver {
 public:
  explicit ScriptedMouse(bool present) : SoftMouseDriver(present) {}

  void Interrupt33(Int33Regs& regs, std::span<const uint8_t> memory) override {
    requests_.push_back(regs);
    SoftMouseDriver::Interrupt33(regs, memory);
  }

  // A left press and release at panel pixel (x, y).
  void Click(int x, int y) {
    MoveTo(x, y);
    Press(0);
    Release(0);
  }

  // Every request as it came in, before the driver answered it.
  const std::vector<Int33Regs>& requests() const { return requests_; }

 private:
  std::vector<Int33Regs> requests_;
};

}  // namespace kesp
