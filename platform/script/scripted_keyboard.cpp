/*
 * Turns a script's key names into the strings the keyboard queue carries. Single characters pass
 * through; longer names are lowered and tried as fixed names, function keys, then Alt and Ctrl
 * combinations.
 */
#include "platform/script/scripted_keyboard.h"

#include <cctype>
#include <string>

#include "platform/key_codes.h"
#include "platform/keyboard.h"

namespace kesp {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// 1-10 for "f1".."f10", else 0.
int FunctionKey(const std::string& s) {
  // The length limit keeps n to two digits: "f10" gives 10, while "f0" and "f11" fail the range
  // check below.
  if (s.size() < 2 || s.size() > 3 || s[0] != 'f') return 0;
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    n = n * 10 + (s[i] - '0');
  }
  return n >= 1 && n <= 10 ? n : 0;
}

}  // namespace

std::string KeyFromName(std::string_view name) {
  // Tested before lowering, so "P" stays a capital.
  if (name.size() == 1) return std::string(name);
  const std::string n = Lower(name);
  if (n == "esc") return "\x1b";
  if (n == "enter") return "\r";
  if (n == "backspace") return "\b";
  if (n == "tab") return "\t";
  if (n == "space") return " ";
  if (n == "right") return ExtendedKey(kScanRight);
  if (n == "left") return ExtendedKey(kScanLeft);
  if (n == "up") return ExtendedKey(kScanUp);
  if (n == "down") return ExtendedKey(kScanDown);
  if (int f = FunctionKey(n)) return ExtendedKey(FunctionScan(f));
  // Exactly one letter may follow "alt+", so "alt+f1", six characters long, falls through to "".
  if (n.rfind("alt+", 0) == 0 && n.size() == 5 && n[4] >= 'a' && n[4] <= 'z') {
    return ExtendedKey(LetterScanCode(n[4]));
  }
  if (n.rfind("ctrl+", 0) == 0) {
    if (int f = FunctionKey(n.substr(5))) return ExtendedKey(CtrlFunctionScan(f));
  }
  return "";
}

}  // namespace kesp
