#pragma once
// Running a model in the viewer window, or drawing it into pictures.
//
// Both need an X display (display.h).

#include <QString>

#include "module.h"
#include "options.h"

// With --snapshot/--snapshot-dir: steps the model made from `module` in the current
// directory as --steps says, saving the pictures, and exits; no window is shown.
// Otherwise opens the viewer window on the model, after --steps steps if given; the
// window run ends when the window closes, on SIGINT/SIGTERM/SIGHUP (status 0, as the
// close button), and when another X client destroys the window. `note` ends the
// picture run's summary. Returns the exit status.
int runWindow(const ModelModule& module, const Options& options, const QString& note, int argc,
              char** argv);
