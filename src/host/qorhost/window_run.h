#pragma once
// Running a model in the viewer window, or drawing it into pictures.
//
// Both need an X display (display.h).

#include <QString>

#include "host/qorhost/module.h"
#include "host/qorhost/options.h"
#include "host/qorhost/private_dir.h"

// With --snapshot/--snapshot-dir: steps the model made from `module` in the current
// directory as --steps says, saving the pictures, and exits; no window is shown.
// Otherwise opens the viewer window on the model, after --steps steps if given; the
// window run ends when the window closes, on SIGINT/SIGTERM/SIGHUP (status 0, as the
// close button), and when another X client destroys the window. `note` ends the
// picture run's summary. A picture run makes its model once, and removes `privateDir`
// as soon as it has (the window keeps it: a restart reads the parameter copy again).
// Returns the exit status.
int runWindow(const ModelModule& module, const Options& options, const QString& note,
              PrivateDir& privateDir, int argc, char** argv);
