#pragma once
// Drawing a model into pictures, with no window shown.

#include <QString>

#include "host/model.h"
#include "host/qorhost/options.h"
#include "host/qorhost/shown_organ.h"

// Steps `model` as --steps says, saving one picture per step into --snapshot-dir
// and, with --snapshot, one after the last step; writes the summary (ending in
// `note`) unless --quiet. A deferred signal (interrupt.h) stops it between pictures.
// With --overlay the pictures show the overlay as the window does, with what
// `records` (null: nothing) know of the organ shown. Needs a QApplication and an X
// display. Returns the exit status.
int savePictures(Model& model, const ModelRecords* records, const Options& options,
                 const QString& note);
