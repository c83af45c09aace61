/*
 * Sends made-up key events over a connection of its own, one press and release per name.
 */
#include "support/x_keys.h"

#include <X11/Xlib.h>

namespace testing_support {

bool typeKeys(unsigned long window, const std::vector<std::string>& keys) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool ok = true;
  for (const std::string& key : keys) {
    const KeySym sym = XStringToKeysym(key.c_str());
    // An unknown name stops the typing, but the keys before it are still sent.
    if (sym == NoSymbol) {
      ok = false;
      break;
    }
    XEvent event{};
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.same_screen = True;
    // The event has a keycode and no modifier state, so "A" arrives as its key without Shift.
    event.xkey.keycode = XKeysymToKeycode(display, sym);
    event.xkey.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, &event);
    event.xkey.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, &event);
  }
  XFlush(display);
  XCloseDisplay(display);
  return ok;
}

}  // namespace testing_support
