#pragma once
// The text the window lays over the model's picture: where the model runs, how far
// it has gone and what its last analysis found.

#include <QString>
#include <QByteArray>
#include <QStringList>
#include <memory>
#include <string>

#include "host/qorhost/output_tap.h"
#include "host/qorhost/shown_organ.h"

// The overlay's lines: the model directory, the step number, then either the hint of
// the first keys (before the first step) or `lastAnalysis` (an analysis line, see
// output_tap.h) with each value after its name in the results file, the record id
// followed by `organ`'s plant when it has one. In an imported directory (`imported`)
// a last line gives the study's measures of the organ (deviation_deg, share_below,
// minimum_rank, as the measures' columns name them), or why there are none.
QStringList overlayLines(const QString& modelDir, long long step, const std::string& lastAnalysis,
                         const ShownOrgan& organ = {}, bool imported = false);

// The organ of the last analysis line that `tap` saw, as `records` know it; nothing
// known without records.
ShownOrgan organShown(const ModelRecords* records, const OutputTap& tap);

// The records of the model directory (the current directory) for the overlay, read
// with the parameter file `parameterFile` that the model reads; what could not be read
// is said on standard error, once.
std::unique_ptr<ModelRecords> overlayRecords(const QByteArray& parameterFile);
