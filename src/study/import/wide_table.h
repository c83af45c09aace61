#pragma once
// Wide tables: one row per plant, its name in the first column and its divergences in
// the columns after it, from the base up (CSV, TSV or ';'-separated, read as
// delimited_text.h reads tables), e.g.
//   plant,1,2,3,4
//   Col0_01,137.5,140.2,135
//   Col0_02,133,NA,138.1,141
// Rows may be of any length: an empty cell ends the plant's sequence (values after it
// are left out, with a note), while NA and the other missing-value words are missing
// angles inside it. The first line is a header unless its cells after the first are
// numbers other than the column numbers 1, 2, 3, ... (or 0, 1, 2, ...): a table
// without a header starts with a plant. A column named by `groupColumn` holds each
// plant's group and no divergence.

#include <string>
#include <vector>

#include "study/messages.h"
#include "study/import/plant_series.h"

namespace study {

// Throws StudyError when the file cannot be read, a plant's name is empty or repeats
// that of an earlier row, a cell is not a number (naming line, plant and column), or
// the group column is missing from the header.
std::vector<PlantSeries> readWideTable(const std::string& path, const std::string& groupColumn,
                                       const Notes& notes);

}  // namespace study
