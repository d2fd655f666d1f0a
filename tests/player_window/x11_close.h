// The close request a window manager sends when the user clicks a window's
// close button. Apart from the tests because Xlib's headers define names
// (None, Status, Bool) that clash with ordinary C++ code.
#pragma once

#include <string>

namespace kesp::testing {

// Sends WM_DELETE_WINDOW to `window` on the X display `display` (":N"), as a
// ClientMessage of type WM_PROTOCOLS. False when the display cannot be opened.
bool SendCloseRequest(const std::string& display, unsigned long window);

}  // namespace kesp::testing
