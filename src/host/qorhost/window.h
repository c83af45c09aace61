#pragma once
// Running a model in the viewer window, or drawing it into pictures.
//
// Both need an X display (display.h).

#include "module.h"
#include "options.h"

// With --snapshot/--snapshot-dir: steps the model made from `module` in the current
// directory as --steps says, saving the pictures, and exits; no window is shown.
// Otherwise opens the viewer window on the model, after --steps steps if given.
// Returns the exit status.
int runWindow(const ModelModule& module, const Options& options, int argc, char** argv);
