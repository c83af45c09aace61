/*
 * Turns measured angles into records in two steps: obtain the plants, then pass them to recordsOf.
 * importSources takes paths, decides whether they are a table or JSON, and reads them; importTable
 * starts from fields already split and joins at the second step. Units are settled in recordsOf,
 * so both entries share the same defaults, hint and final check for an empty result.
 */
#include "study/source_import.h"

#include <cmath>
#include <filesystem>

#include "study/romi_json.h"

namespace fs = std::filesystem;

namespace study {

namespace {

// Any folder counts as JSON, whatever it holds. The extension must match exactly, so m.JSON is
// taken for a table. With the error code, a path that does not exist does not throw here and is
// judged by its extension.
bool isJson(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) || fs::path(path).extension() == ".json";
}

// The plants read from `source` made into records: the units' check, then the
// reordering and splitting of record_import.h.
std::vector<ImportedRecord> recordsOf(const std::vector<PlantSeries>& plants,
                                      const std::string& source, bool json,
                                      const SourceOptions& options, const Notes& notes);

}  // namespace

std::vector<ImportedRecord> importSources(const std::vector<std::string>& sources,
                                          const SourceOptions& options, const Notes& notes) {
  if (sources.empty()) throw StudyError("no table or JSON file to import");
  bool json = true, table = true;
  // Each source clears the flag of the kind it is not. For a.json and t.csv both flags end up
  // false, which means a mixture. An empty list would leave both true, which is why it is refused
  // first.
  for (const std::string& s : sources) (isJson(s) ? table : json) = false;
  if (!json && !table)
    throw StudyError("a long table and JSON measures cannot be imported together");
  if (table && sources.size() > 1)
    throw StudyError("one long table at a time (it holds every plant)");

  std::vector<PlantSeries> plants;
  if (table) {
    plants = readLongTable(sources[0], options.columns, notes);
  } else {
    const std::vector<std::string> files = jsonFiles(sources);
    const std::vector<std::string> names = plantNames(files);
    for (std::size_t i = 0; i < files.size(); ++i) plants.push_back(readRomiJson(files[i], names[i]));
  }
  // Messages about the whole import name the first source, even when several JSON sources were
  // read.
  return recordsOf(plants, sources[0], json, options, notes);
}

std::vector<ImportedRecord> importTable(const DelimitedTable& table, const std::string& source,
                                       const SourceOptions& options, const Notes& notes) {
  return recordsOf(readLongTable(table, source, options.columns, notes), source, false, options,
                   notes);
}

namespace {

std::vector<ImportedRecord> recordsOf(const std::vector<PlantSeries>& plants,
                                      const std::string& source, bool json,
                                      const SourceOptions& options, const Notes& notes) {
  // Units given explicitly win over the default for the kind of source.
  const AngleUnits units = options.units ? *options.units : json ? AngleUnits::Radians
                                                                 : AngleUnits::Degrees;
  if (units == AngleUnits::Degrees) {
    double largest = 0;
    std::size_t count = 0;
    for (const PlantSeries& p : plants)
      for (const DivergenceRow& r : p.rows)
        if (r.divergence) {
          largest = std::max(largest, std::fabs(*r.divergence));
          ++count;
        }
    // 6.3 lies just above a full turn in radians (about 6.283). Angles of 2.4, 2.3 and -2.5 give a
    // largest size of 2.5 and a count of 3, so the hint is sent; with fewer than three angles it
    // is not. The import still goes on in degrees.
    if (count >= 3 && largest < 6.3 && notes)
      notes(source + ": every angle is below 6.3 degrees; if they are radians, import "
                         "with --units radians");
  }
  ImportOptions o;
  o.order = options.order;
  o.missing = options.missing;
  o.units = units;
  std::vector<ImportedRecord> records = makeRecords(plants, o, notes);
  if (records.empty()) throw StudyError(source + ": no plant has two organs with a divergence between them");
  return records;
}

}  // namespace

}  // namespace study
