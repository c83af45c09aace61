#pragma once
// The whole import: measured sources (a long table; sequence files and wide tables;
// JSON measures: files or folders of them) to the model's records, as `qorstudy
// import` does it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/import/source_format.h"
#include "study/import/long_table.h"
#include "study/messages.h"
#include "study/import/record_import.h"

namespace study {

enum class Direction { Auto, Keep };

struct SourceOptions {
  TableColumns columns;  // columns.group: a long or wide table's group column
  SourceFormat format = SourceFormat::Auto;  // of a source that is not JSON
  Order order = Order::BaseFirst;
  MissingAngles missing = MissingAngles::Split;
  // Degrees for tables and radians for JSON unless set.
  std::optional<AngleUnits> units;
  bool azimuths = false;  // the angles are the organs' azimuths, not divergences
  // A plant mostly turning more than half a turn is flipped (Auto) or kept. Unset:
  // Auto for sequence files, wide tables and azimuths; Keep for long tables and JSON,
  // which hold signed divergences (an apex-first listing writes -d).
  std::optional<Direction> direction;
  // Angles outside the turn are refused rather than wrapped. They are checked in
  // sequence files and wide tables always, and in long tables and JSON only when set.
  bool strict = false;
  // NAME=GLOB: the plants whose names match GLOB (fnmatch) are in group NAME.
  std::vector<std::pair<std::string, std::string>> groups;
};

// Sources of one kind: one long table, any number of sequence files and wide tables,
// or any number of JSON files and folders of them (a source ending in .json, or a
// folder, is JSON). A spreadsheet is refused with the command that exports it. Says
// through `notes` what it changed or left out, and when every angle of a table in
// degrees is below one radian-turn (6.3).
std::vector<ImportedRecord> importSources(const std::vector<std::string>& sources,
                                          const SourceOptions& options, const Notes& notes);

// A long table already split into fields (a data frame's), named `source` in the
// messages, imported as importSources imports a table file.
std::vector<ImportedRecord> importTable(const DelimitedTable& table, const std::string& source,
                                       const SourceOptions& options, const Notes& notes);

// Parses NAME=GLOB; throws StudyError when either side is empty.
std::pair<std::string, std::string> parseGroup(const std::string& text);

}  // namespace study
