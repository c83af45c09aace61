#pragma once
// Running a model in the viewer window, or drawing it into pictures.

#include "module.h"
#include "options.h"

// Opens the window (or, with --snapshot/--snapshot-dir, draws off screen) on a model
// made from `module` in the current directory. Returns the exit status.
int runWindow(const ModelModule& module, const Options& options, int argc, char** argv);
