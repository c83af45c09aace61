#pragma once
// An X display for the window and the pictures.
//
// Pictures are often wanted where there is none (a server, CI), so without one
// qorhost starts itself again under xvfb-run; no other Qt platform gives the viewer
// an OpenGL context here.

#include <QString>

#include "options.h"

// Makes sure a window or a picture can be drawn: returns true when DISPLAY is set.
// Otherwise, for --snapshot/--snapshot-dir, replaces this process by
// `xvfb-run ... qorhost argv[1..]` (same directory, same arguments) and returns only
// when that cannot be done; false then, with what to install in `error`. Call it
// before changing directory.
bool ensureDisplay(const Options& options, char** argv, QString& error);
