#pragma once
// One plant's measured divergences as a source lists them, before any reordering: the
// shape that every importer (long and wide tables, sequence files, JSON measures) produces and that
// record_import.h turns into model records.

#include <optional>
#include <string>
#include <vector>

namespace study {

// One divergence angle: from the organ before it to the organ after it, in the order
// of the source and in the source's units.
struct DivergenceRow {
  int row = 0;                       // 1-based line of a table, index in a JSON list
  int line = 0, column = 0;          // of a JSON list's element, 1-based; 0 for a table
  std::optional<double> divergence;  // nothing for NA or an empty field
  std::optional<double> age;         // from an age column: the age of the organ after it
};

struct PlantSeries {
  std::string name;
  std::string source;  // file it came from, for messages
  std::string group;   // from a group column; empty when there is none
  std::vector<DivergenceRow> rows;
};

}  // namespace study
