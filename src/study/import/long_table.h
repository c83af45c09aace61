#pragma once
// Long tables of measured divergences: one row per divergence angle, with a plant
// column and an angle column (CSV, TSV or ';'-separated; see delimited_text.h).
//
// Columns are found by name, case-insensitively and ignoring blanks, '_' and '-':
//   plant:      PlantID, Plant ID, plant, plant name
//   angle:      angles, angle, divergence, divergences, divergence angle
//   age:        age, ages (optional: the age of the organ each divergence leads to)
//   rank:       rank (optional: the rows of a plant are taken in rank order)
//   internodes: Internodes, internode (optional: checked, not used by the analysis)
// or by the names given in TableColumns. Rows of a plant keep their table order (or
// rank order); plants come in the order of their first row.

#include <string>
#include <vector>

#include "study/import/delimited_text.h"
#include "study/messages.h"
#include "study/import/plant_series.h"

namespace study {

// Column names given by the user; empty: found from the header.
struct TableColumns {
  std::string plant;
  std::string angle;
  std::string age;
  std::string rank;
  std::string group;  // each plant's group (optional; one value per plant)
};

// Throws StudyError on a missing column (naming the columns there are), a row that is
// short or too long for the header, a non-numeric angle, age or rank (naming the line
// and plant), a repeated rank within a plant, or a plant whose rows give two groups.
std::vector<PlantSeries> readLongTable(const std::string& path, const TableColumns& columns,
                                       const Notes& notes);
// The same from a table already split into fields (a data frame's), named `path` in
// the messages.
std::vector<PlantSeries> readLongTable(const DelimitedTable& table, const std::string& path,
                                       const TableColumns& columns, const Notes& notes);

}  // namespace study
