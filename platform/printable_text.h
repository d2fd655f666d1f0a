// One cleaning for every text that comes from outside (file names, sheet
// lines, CD-Text, lookup results, the service's answers) before it reaches a
// terminal, a log line, the desktop's media controls or a window title: no
// escape sequence or other control character gets through.
#pragma once

#include <string>

namespace kesp {

// `text` as it can safely go to a terminal: UTF-8 without control
// characters. Text that is not UTF-8 is taken as Latin-1, which is what
// sheets and discs written by older tools hold.
std::string PrintableText(const std::string& text);

}  // namespace kesp
