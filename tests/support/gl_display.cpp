#include "support/gl_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {

// The display of the VirtualDisplay that started a server, while it lives.
std::string* startedDisplay = nullptr;

}  // namespace

VirtualDisplay::VirtualDisplay() {
  if (startedDisplay) {
    name_ = *startedDisplay;
    return;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  server_ = fork();
  if (server_ < 0) {
    error_ = std::string("cannot start Xvfb: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (server_ == 0) {
    // A test that dies must not leave its X server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    fcntl(fds[1], F_SETFD, 0);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes its display number and a newline once it accepts clients.
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, n);
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start (is the Debian package xvfb installed?)";
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
    return;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  setenv("DISPLAY", name_.c_str(), 1);
  startedDisplay = &name_;
}

VirtualDisplay::~VirtualDisplay() {
  if (server_ <= 0) return;
  startedDisplay = nullptr;
  unsetenv("DISPLAY");
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}

namespace {

// Windows come and go while they are looked at (Qt makes short-lived ones of its own);
// asking about one that just went is no failure, while Xlib's default handler would
// end the program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XWindows::XWindows() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreXError); }

XWindows::~XWindows() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

unsigned long XWindows::find(const std::string& title) {
  Display* d = static_cast<Display*>(display_);
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attrs;
    if (XFetchName(d, children[i], &name) && name && title == name &&
        XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

std::set<std::uint32_t> XWindows::colours(unsigned long window) {
  Display* d = static_cast<Display*>(display_);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(d, window, &attrs)) return {};
  XImage* image = XGetImage(d, window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (!image) return {};
  std::set<std::uint32_t> colours;
  for (int y = 0; y < attrs.height; ++y)
    for (int x = 0; x < attrs.width; ++x)
      colours.insert(0xff000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return colours;
}

}  // namespace testing_support
