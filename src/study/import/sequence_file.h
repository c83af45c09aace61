#pragma once
// Sequence files: one plant per line, its divergences separated by blanks or tabs,
// integer or real, e.g.
//   # wild type, greenhouse 3
//   1 VARIABLE
//   VARIABLE 1 : REAL
//   137.5 140 135.2 276 221
// '#' starts a comment that runs to the end of its line; blank lines are skipped, and
// so are the header lines "N VARIABLE(S)" and "VARIABLE N : INT|REAL" (any case). NA,
// NaN and the other missing-value words of delimited_text.h are missing angles. The
// plant of line L of FILE is named "FILE:L".

#include <string>
#include <vector>

#include "study/messages.h"
#include "study/import/plant_series.h"

namespace study {

// Throws StudyError when the file cannot be read (a bound of study/file_reading.h),
// holds no sequence, or a token is not a number (naming its line and place).
std::vector<PlantSeries> readSequenceFile(const std::string& path);

// Whether `line` (comments and blanks removed) is one of the header forms above.
bool isSequenceHeader(const std::string& line);

}  // namespace study
