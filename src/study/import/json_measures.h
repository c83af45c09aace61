#pragma once
// Measures of one plant as JSON, the way phenotyping pipelines write them:
//   {"angles": [2.4, 2.39, null, ...], "internodes": [12.1, 8.4, ...], ...}
// "angles" holds the divergences from the base up, in radians unless told otherwise;
// null (or a string "NA") is a missing angle; "internodes" is not used.

#include <string>
#include <vector>

#include "study/import/plant_series.h"

namespace study {

// The divergences of `path`, as the plant `name`; the row of a divergence is its
// 1-based index in the list. Throws StudyError when the file is not such JSON
// (naming the keys it has when "angles" is missing) or an angle is not a number.
PlantSeries readJsonMeasures(const std::string& path, const std::string& name);

// Every JSON file that `paths` name, directories searched through in name order.
std::vector<std::string> jsonFiles(const std::vector<std::string>& paths);

// A plant name for each file: its name without ".json", or, when two files share that
// name (every plant's folder holding the same "measures.json"), its folder's name.
std::vector<std::string> plantNames(const std::vector<std::string>& files);

}  // namespace study
