#pragma once
// Running a model in the viewer window, or drawing it into pictures.
//
// Both need an X display. Pictures are often wanted where there is none (a server,
// CI), so without one qorhost starts itself again under xvfb-run; no other Qt
// platform gives the viewer an OpenGL context here.

#include <QString>

#include "module.h"
#include "options.h"

// Makes sure a window or a picture can be drawn: returns true when DISPLAY is set.
// Otherwise, for --snapshot/--snapshot-dir, replaces this process by
// `xvfb-run ... qorhost argv[1..]` (same directory, same arguments) and returns only
// when that cannot be done; false then, with what to install in `error`. Call it
// before changing directory.
bool ensureDisplay(const Options& options, char** argv, QString& error);

// With --snapshot/--snapshot-dir: steps the model made from `module` in the current
// directory as --steps says, saving the pictures, and exits; no window is shown.
// Otherwise opens the viewer window on the model, after --steps steps if given.
// Returns the exit status.
int runWindow(const ModelModule& module, const Options& options, int argc, char** argv);
