#pragma once
// Closing a window as a window manager's close button does.

namespace testing_support {

// Sends the window (an X window id on the display in DISPLAY) the WM_DELETE_WINDOW
// message of the window manager protocol; false when the display cannot be opened.
bool askWindowToClose(unsigned long window);

// Destroys the window from another client, as xkill or a failing window manager may;
// false when the display cannot be opened.
bool destroyWindow(unsigned long window);

}  // namespace testing_support
