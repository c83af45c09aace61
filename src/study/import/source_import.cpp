/*
 * Reads measured sources of one kind into a common list of plants, then brings their angles to one
 * convention and hands them to makeRecords. Format detection picks a reader per table, while JSON
 * sources are expanded to files and read one by one. What the readers cannot settle travels beside
 * the plants as two flags, whether the source is JSON and whether its angles are signed, and these
 * choose the default units, wrapping and direction. File imports and tables already in memory meet
 * in recordsOf, so both get the same treatment from there on.
 */
#include "study/import/source_import.h"

#include <fnmatch.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "core/shown_text.h"
#include "study/import/angle_conventions.h"
#include "study/import/sequence_file.h"
#include "study/import/wide_table.h"
#include "study/import/json_measures.h"

namespace fs = std::filesystem;

namespace study {

namespace {

// The error_code overload makes a path that cannot be examined count as no folder instead of
// throwing here. The extension is compared with its case, so "a.JSON" goes to the table readers.
bool isJson(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) || fs::path(path).extension() == ".json";
}

// The plants read from `source` made into records: the angles' conventions, the
// units' check, the groups, then the reordering and splitting of record_import.h.
// `signedAngles`: a long table's or JSON's, taken as they are unless asked otherwise.
std::vector<ImportedRecord> recordsOf(std::vector<PlantSeries> plants, const std::string& source,
                                      bool json, bool signedAngles, const SourceOptions& options,
                                      const Notes& notes);

const char* formatName(SourceFormat f) {
  switch (f) {
    case SourceFormat::Long: return "a long table";
    case SourceFormat::Wide: return "a wide table";
    case SourceFormat::Sequences: return "a sequence file";
    case SourceFormat::Auto: break;
  }
  return "a table";
}

}  // namespace

// The split is at the first '=', so the pattern may hold more of them: "a=b=c" gives the name "a"
// and the pattern "b=c".
std::pair<std::string, std::string> parseGroup(const std::string& text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    throw StudyError("--group " + core::shown(text) + ": NAME=GLOB, e.g. mutant='ag1_*'");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

std::vector<ImportedRecord> importSources(const std::vector<std::string>& sources,
                                          const SourceOptions& options, const Notes& notes) {
  if (sources.empty()) throw StudyError("no table or JSON file to import");
  bool json = true, table = true;
  // Each source clears the flag of the other kind, so a flag survives when no source contradicts
  // it. The list is not empty, hence both cannot stay true, and both false means a mixture.
  for (const std::string& s : sources) (isJson(s) ? table : json) = false;
  if (!json && !table)
    throw StudyError("a long table and JSON measures cannot be imported together");

  std::vector<PlantSeries> plants;
  bool signedAngles = json;
  if (table) {
    std::vector<SourceFormat> formats;
    for (const std::string& s : sources) {
      // detectFormat makes this check itself; a format set by the caller bypasses detection, so
      // the check is made here.
      if (options.format != SourceFormat::Auto) refuseSpreadsheet(s);
      formats.push_back(options.format == SourceFormat::Auto
                            ? detectFormat(s, options.columns.group)
                            : options.format);
    }
    // Formats are settled for the whole list before a reader runs. Since a long table must stand
    // alone, the single signedAngles flag cannot end up describing a mixture of signed and
    // unsigned sources.
    for (std::size_t i = 0; i < sources.size(); ++i)
      if (formats[i] == SourceFormat::Long && sources.size() > 1)
        throw StudyError(sources[i] + ": is " + formatName(formats[i]) + "; one long table at a "
                         "time (it holds every plant), and no other file beside it");
    for (std::size_t i = 0; i < sources.size(); ++i) {
      std::vector<PlantSeries> read;
      if (formats[i] == SourceFormat::Long) {
        read = readLongTable(sources[i], options.columns, notes);
        signedAngles = true;
      } else if (formats[i] == SourceFormat::Wide) {
        read = readWideTable(sources[i], options.columns.group, notes);
      } else {
        if (!options.columns.group.empty())
          throw StudyError(sources[i] + ": a sequence file has no columns; give its plants "
                           "groups with --group NAME=GLOB");
        read = readSequenceFile(sources[i]);
      }
      for (PlantSeries& p : read) plants.push_back(std::move(p));
    }
    // The readers work file by file, so a name shared between files is found only here. The stored
    // pointers stay valid because plants does not change during the loop. Giving one sequence file
    // twice also ends here, as its plants' names are made of path and line.
    std::map<std::string, const PlantSeries*> seen;
    for (const PlantSeries& p : plants) {
      const auto [it, added] = seen.try_emplace(p.name, &p);
      if (!added)
        throw StudyError("plant " + core::shown(p.name) + " is in both " + it->second->source +
                         " and " + p.source + "; rename one");
    }
  } else {
    if (!options.columns.group.empty())
      throw StudyError("JSON measures have no group column; give their plants groups with "
                       "--group NAME=GLOB");
    const std::vector<std::string> files = jsonFiles(sources);
    const std::vector<std::string> names = plantNames(files);
    for (std::size_t i = 0; i < files.size(); ++i) plants.push_back(readJsonMeasures(files[i], names[i]));
  }
  return recordsOf(std::move(plants), sources[0], json, signedAngles, options, notes);
}

// The two constants say "not JSON" and "signed angles": degrees unless units are set, and no
// wrapping or flipping unless the options ask for it.
std::vector<ImportedRecord> importTable(const DelimitedTable& table, const std::string& source,
                                       const SourceOptions& options, const Notes& notes) {
  return recordsOf(readLongTable(table, source, options.columns, notes), source, false, true,
                   options, notes);
}

namespace {

void assignGroups(std::vector<PlantSeries>& plants, const SourceOptions& options,
                  const Notes& notes) {
  // Without patterns, the groups read from a group column stay as they are.
  if (options.groups.empty()) return;
  if (!options.columns.group.empty())
    throw StudyError("--group and --group-column both give the groups; use one");
  std::map<std::string, int> matched;
  for (const auto& g : options.groups) matched[g.second] = 0;
  std::vector<std::string> ungrouped;
  for (PlantSeries& p : plants) {
    p.group.clear();
    for (const auto& [name, glob] : options.groups) {
      if (fnmatch(glob.c_str(), p.name.c_str(), 0) != 0) continue;
      ++matched[glob];
      // Several patterns may lead to the same group, so a plant matching two of them is refused
      // only when their names differ.
      if (!p.group.empty() && p.group != name)
        throw StudyError("plant " + core::shown(p.name) + " matches the groups " +
                         core::shown(p.group) + " and " + core::shown(name) +
                         "; make the patterns exclusive");
      p.group = name;
    }
    if (p.group.empty()) ungrouped.push_back(p.name);
  }
  if (!notes) return;
  for (const auto& [name, glob] : options.groups)
    if (matched[glob] == 0) notes("group " + core::shown(name) + ": " + core::shown(glob) +
                                  " matches no plant");
  if (!ungrouped.empty()) {
    std::string list;
    for (std::size_t i = 0; i < ungrouped.size() && i < 5; ++i)
      list += (i ? ", " : "") + core::shown(ungrouped[i]);
    if (ungrouped.size() > 5) list += " and " + std::to_string(ungrouped.size() - 5) + " more";
    notes(std::to_string(ungrouped.size()) + (ungrouped.size() == 1 ? " plant is" : " plants are") +
          " in no group (their group is empty): " + list);
  }
}

std::vector<ImportedRecord> recordsOf(std::vector<PlantSeries> plants, const std::string& source,
                                      bool json, bool signedAngles, const SourceOptions& options,
                                      const Notes& notes) {
  const AngleUnits units = options.units ? *options.units : json ? AngleUnits::Radians
                                                                 : AngleUnits::Degrees;
  // A full turn is about 6.283 radians, so 2.4, 2.3 and 2.5 draw the note while a single 137.5
  // among them silences it. Fewer than three angles are too few to judge by. The values are looked
  // at before wrapping changes them, and the note changes nothing itself.
  if (units == AngleUnits::Degrees && !options.azimuths) {
    double largest = 0;
    std::size_t count = 0;
    for (const PlantSeries& p : plants)
      for (const DivergenceRow& r : p.rows)
        if (r.divergence) {
          largest = std::max(largest, std::fabs(*r.divergence));
          ++count;
        }
    if (count >= 3 && largest < 6.3 && notes)
      notes(source + ": every angle is below 6.3 degrees; if they are radians, import "
                         "with --units radians");
  }
  // This comes first because the wrapping and flipping below are meant for divergences.
  if (options.azimuths) azimuthsToDivergences(plants, units);
  // Differences of azimuths count as unsigned even when a long table or JSON supplied them. The
  // strict option alone adds the range check but not the flip: a strict long table still defaults
  // to Keep.
  const bool conventional = !signedAngles || options.azimuths;
  if (conventional || options.strict) wrapIntoTurn(plants, units, options.strict, notes);
  const Direction direction =
      options.direction ? *options.direction : conventional ? Direction::Auto : Direction::Keep;
  if (direction == Direction::Auto) flipReversedPlants(plants, units, notes);
  assignGroups(plants, options, notes);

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
