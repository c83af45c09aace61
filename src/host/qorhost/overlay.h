#pragma once
// The text the window lays over the model's picture: where the model runs, how far
// it has gone and what its last analysis found.

#include <QString>
#include <QStringList>
#include <string>

// The overlay's lines: the model directory, the step number, then either the hint of
// the first keys (before the first step) or `lastAnalysis` (an analysis line, see
// output_tap.h) with each value after its name in the results file.
QStringList overlayLines(const QString& modelDir, long long step, const std::string& lastAnalysis);
