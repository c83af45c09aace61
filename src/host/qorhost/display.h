#pragma once
// An X display for the window and the pictures.
//
// Pictures are often wanted where there is none (a server, CI). Then qorhost starts
// a private Xvfb for the run, as its own child: no other Qt platform gives the viewer
// an OpenGL context here. The server ends with the run, however the run ends: when
// this object goes, on a signal (interrupt.h), and when qorhost dies (the kernel sends
// it SIGTERM then).

#include <sys/types.h>

#include <QString>

#include "host/qorhost/options.h"
#include "host/qorhost/private_dir.h"

class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Makes sure a window or a picture can be drawn: true when DISPLAY is set, or, for
  // --snapshot/--snapshot-dir, once a private server runs and DISPLAY and XAUTHORITY
  // name it. False otherwise, with the reason (and what to install) in `error`.
  bool ensure(const Options& options, PrivateDir& dir, QString& error);

 private:
  pid_t server_ = 0;
};
