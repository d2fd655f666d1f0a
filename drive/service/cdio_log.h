// libcdio reports what goes wrong with a drive through a log of its own,
// which by default it prints on stdout with a blank line after each message.
// The service's stdout is its user's terminal or a caller's pipe; libcdio's
// messages belong in the service's log instead.
#pragma once

#include <string>

namespace kesp::drive {

// Sends libcdio's messages from now on to stderr, one line each, cleaned and
// cut to a bounded length, at the levels libcdio itself would have shown.
void RouteCdioLog();

// The line a libcdio message becomes (without its newline).
std::string CdioLogLine(const char* message);

}  // namespace kesp::drive
