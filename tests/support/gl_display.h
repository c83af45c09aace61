#pragma once
// An X display for tests that draw in a window.
//
// Without DISPLAY, no Qt platform gives the viewer an OpenGL context, so such tests
// need an X server. A VirtualDisplay starts a private Xvfb for its own life and sets
// DISPLAY to it; one made while another of this process lives shares that one's. The
// display the tests were started in is never used: windows of other programs (or of
// tests running side by side) would cover, take keys from or slow down the test's. The
// server picks a free display number itself (-displayfd), so tests never race for one,
// and never resets (-noreset): a program connecting just as the previous one left
// finds the same server, not one starting over.

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>

namespace testing_support {

class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // True when DISPLAY names the private display; otherwise error() says why not.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

 private:
  pid_t server_ = -1;
  std::string name_;
  std::string error_;
};

// The environment change for a program that opens a window. Where no session bus runs
// (as on a test machine) Qt's D-Bus connection makes libdbus start dbus-launch, which
// loses memory when that fails; a disabled address keeps it from trying.
inline constexpr char kNoSessionBus[] = "DBUS_SESSION_BUS_ADDRESS=disabled:";

// The top-level windows of the display in DISPLAY, as another X client sees them.
// (Xlib's macros stay in gl_display.cpp: they clash with Qt's and GoogleTest's names.)
class XWindows {
 public:
  XWindows();
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool ok() const { return display_ != nullptr; }
  // The mapped window titled exactly `title`, or 0.
  unsigned long find(const std::string& title);
  // The colours the server holds for the window's pixels, as 0xffRRGGBB.
  std::set<std::uint32_t> colours(unsigned long window);

 private:
  void* display_;
};

}  // namespace testing_support
