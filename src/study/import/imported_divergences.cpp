/*
 * Writes divergences in their source units and sign, and puts them back on the records when a
 * directory is read. applyImportedDivergences() first parses and checks the whole file into a map
 * by record id, then offers each record its values through takeImported(). That compares them with
 * the divergences the record already has from its input line and replaces these only if they
 * agree. A record's values and units change together, and the output helpers read both.
 */
#include "study/import/imported_divergences.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "core/shown_text.h"
#include "study/import/delimited_text.h"
#include "study/file_reading.h"
#include "study/number_text.h"

namespace fs = std::filesystem;

namespace study {

const char* unitsName(AngleUnits units) {
  return units == AngleUnits::Radians ? "radians" : "degrees";
}

// The index in record.imported is the prim column: record 3 with 137.5 and -140 in degrees gives
// 3,0,137.5,degrees and 3,1,-140,degrees.
std::string divergencesCsvLines(const ImportedRecord& record) {
  std::string text;
  const std::string prefix = std::to_string(record.id) + ",";
  const std::string units = std::string(",") + unitsName(record.units) + "\n";
  for (std::size_t p = 0; p < record.imported.size(); ++p)
    text += prefix + std::to_string(p) + "," + numberText(record.imported[p]) + units;
  return text;
}

bool takeImported(StudyRecord& record, const std::vector<double>& values,
                  const std::string& units) {
  if (values.size() != record.divergences.size()) return false;
  // Every value is compared before the record is touched, so false leaves it unchanged. For
  // radians the product comes before the quotient; another order could differ in the last bit and
  // fail the exact test.
  for (std::size_t p = 0; p < values.size(); ++p) {
    // As the import makes the input file's degrees (record_import.cpp).
    const double d = units == "radians" ? values[p] * 180.0 / M_PI : values[p];
    const double line = record.divergences[p];
    // Equality is exact, with the sign free for each value: 137.5 agrees with a line's 137.5 or
    // -137.5. NaN agrees with nothing, so it refuses the values.
    if (!(d == line || 0.0 - d == line)) return false;
  }
  record.divergences = values;
  record.divergenceUnits = units;
  return true;
}

namespace {

struct Imported {
  std::vector<double> values;
  std::string units;
};

}  // namespace

void applyImportedDivergences(const std::string& path, const std::string& inputName,
                              std::vector<StudyRecord>& records, const Notes& notes) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and is refused on
  // opening instead of being taken for no file.
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  InputFile in(path, kTableLimit);
  std::map<int, Imported> byRecord;
  std::string line;
  std::vector<std::string> fields;
  int number = 0;
  // Builds the error for the caller to throw; number is captured by reference, so it names the
  // current line.
  auto fail = [&](const std::string& why) {
    return StudyError(path + ":" + std::to_string(number) + ": " + why);
  };
  while (std::getline(in.stream(), line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != kDivergencesHeader)
        throw fail("the header is not " + std::string(kDivergencesHeader));
      continue;
    }
    if (line.empty()) continue;
    if (!splitFields(line, ',', fields) || fields.size() != 4)
      throw fail("not 4 fields (record,prim,divergence,units)");
    const auto id = parseNumber(fields[0]);
    const auto prim = parseNumber(fields[1]);
    const auto value = parseNumber(fields[2]);
    // The range is tested before the cast, which is undefined for a double outside int; NaN fails
    // the range as well. 2.5 is refused because the cast gives 2.
    if (!id || !(*id >= INT_MIN && *id <= INT_MAX) || *id != static_cast<int>(*id))
      throw fail("record " + core::shown(fields[0]) + " is not an integer");
    if (!value || !std::isfinite(*value))
      throw fail("divergence " + core::shown(fields[2]) + " is not a finite number");
    if (fields[3] != "degrees" && fields[3] != "radians")
      throw fail("units " + core::shown(fields[3]) + ": degrees or radians");
    // A new id gets an empty entry here, so its first row must have prim 0. The count of values is
    // the next prim expected, which refuses gaps and repeats but lets rows of different records
    // alternate.
    Imported& r = byRecord[static_cast<int>(*id)];
    if (!prim || *prim != static_cast<double>(r.values.size()))
      throw fail("prim " + core::shown(fields[1]) + " of record " + fields[0] + ": " +
                 std::to_string(r.values.size()) + " expected (rows in order)");
    if (!r.values.empty() && fields[3] != r.units)
      throw fail("units " + fields[3] + " of record " + fields[0] + ", whose rows before are " +
                 r.units);
    r.units = fields[3];
    r.values.push_back(*value);
  }
  // Checked before any record changes, so a file that could not be read to its end alters none of
  // them.
  in.finish();
  for (StudyRecord& r : records) {
    const auto it = byRecord.find(r.id);
    // Records without rows keep their line's divergences, and rows whose id matches no record are
    // ignored.
    if (it == byRecord.end()) continue;
    // takeImported() stands first in the condition so that the values are applied even when no
    // notes function is given.
    if (!takeImported(r, it->second.values, it->second.units) && notes)
      notes(path + ": record " + std::to_string(r.id) + ": its divergences as imported no "
            "longer make its line " + std::to_string(r.line) + " of " + inputName +
            "; its divergences are given as that line has them (degrees)");
  }
}

double importedDivergence(const StudyRecord& record, int prim) {
  // The sign is tested before the cast, which would turn a negative prim into a huge index.
  if (prim < 0 || static_cast<std::size_t>(prim) >= record.divergences.size())
    return std::numeric_limits<double>::quiet_NaN();
  return record.divergences[static_cast<std::size_t>(prim)];
}

std::string divergenceFields(const StudyRecord& record, int prim) {
  return numberText(importedDivergence(record, prim)) + "," + record.divergenceUnits;
}

}  // namespace study
