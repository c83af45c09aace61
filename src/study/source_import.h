#pragma once
// The whole import: measured sources (a long table, or JSON measures: files or folders
// of them) to the model's records, as `qorstudy import` does it.

#include <optional>
#include <string>
#include <vector>

#include "study/long_table.h"
#include "study/messages.h"
#include "study/record_import.h"

namespace study {

struct SourceOptions {
  TableColumns columns;
  Order order = Order::BaseFirst;
  MissingAngles missing = MissingAngles::Split;
  // Degrees for tables and radians for JSON unless set.
  std::optional<AngleUnits> units;
};

// One long table (CSV/TSV), or any number of JSON files and folders of them (a source
// ending in .json, or a folder, is JSON). Says through `notes` what it changed or left
// out, and when every angle of a table in degrees is below one radian-turn (6.3).
std::vector<ImportedRecord> importSources(const std::vector<std::string>& sources,
                                          const SourceOptions& options, const Notes& notes);

// A long table already split into fields (a data frame's), named `source` in the
// messages, imported as importSources imports a table file.
std::vector<ImportedRecord> importTable(const DelimitedTable& table, const std::string& source,
                                       const SourceOptions& options, const Notes& notes);

}  // namespace study
