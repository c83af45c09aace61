#pragma once
// Drawing a model into pictures, with no window shown.

#include "host/model.h"
#include "host/qorhost/options.h"

// Steps `model` as --steps says, saving one picture per step into --snapshot-dir
// and, with --snapshot, one after the last step; writes the summary (ending in
// `note`) unless --quiet. A deferred signal (signals.h) stops it between pictures.
// Needs a QApplication and an X display. Returns the exit status.
int savePictures(Model& model, const Options& options, const QString& note);
