#pragma once
// Drawing a model into pictures, with no window shown.

#include "host/model.h"
#include "options.h"

// Steps `model` as --steps says, saving one picture per step into --snapshot-dir
// and, with --snapshot, one after the last step; writes the summary unless --quiet.
// Needs a QApplication and an X display. Returns the exit status.
int savePictures(Model& model, const Options& options);
