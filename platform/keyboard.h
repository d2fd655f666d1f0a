// The keyboard poll: keys as the PC's keyboard services hand them to a program.
#pragma once

#include <string>

namespace kesp {

// Scan codes of the extended keys the player reacts to; an extended key is
// reported as character 0 followed by its scan code.
constexpr char kScanUp = 72;
constexpr char kScanLeft = 75;
constexpr char kScanRight = 77;
constexpr char kScanAltZ = 44;
constexpr char kScanAltX = 45;
constexpr char kScanAltM = 50;
constexpr char kScanCtrlF2 = 95;

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Returns at once: "" when no key is waiting, one character for an ordinary
  // key, or character 0 and the scan code for an extended key. Each key is
  // returned once.
  virtual std::string Poll() = 0;

  // True when Poll would return a key; the key stays waiting.
  virtual bool KeyWaiting() = 0;
};

}  // namespace kesp
