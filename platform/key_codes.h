// Scan codes of the PC keyboard as the keyboard poll reports extended keys.
#pragma once

#include <string>

namespace kesp {

// Character 0 followed by `scan`: how the poll reports an extended key.
inline std::string ExtendedKey(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// The scan code of letter key 'a'-'z' or 'A'-'Z' (Alt+letter reports it), else 0.
int LetterScanCode(char letter);

// Function keys F1-F10 (n = 1..10) alone and under Shift, Ctrl and Alt.
constexpr int FunctionScan(int n) { return 58 + n; }
constexpr int ShiftFunctionScan(int n) { return 83 + n; }
constexpr int CtrlFunctionScan(int n) { return 93 + n; }
constexpr int AltFunctionScan(int n) { return 103 + n; }

// The cursor keys alone and under Ctrl.
constexpr int kScanHome = 71, kScanPageUp = 73, kScanEnd = 79, kScanDown = 80;
constexpr int kScanPageDown = 81, kScanInsert = 82, kScanDelete = 83;
constexpr int kScanCtrlLeft = 115, kScanCtrlRight = 116, kScanCtrlEnd = 117;
constexpr int kScanCtrlPageDown = 118, kScanCtrlHome = 119, kScanCtrlPageUp = 132;
constexpr int kScanCtrlUp = 141, kScanCtrlDown = 145;

}  // namespace kesp
