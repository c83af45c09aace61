#pragma once
// The divergences exactly as they were imported, kept beside the model's input file.
//
// The input file holds every divergence in degrees and in the model's order (youngest
// organ first): a base-first table's divergence d stands there as -d, and an angle r
// in radians as r * 180 / pi, from which r does not always come back. An import
// therefore writes DIR/divergences.csv beside the input file:
//   record,prim,divergence,units
// one row per divergence, `divergence` the one between primordium `prim` and prim + 1
// of `record`, with the source's sign and in its units ("degrees" or "radians"), in
// shortest round-trip form. Reading a directory takes a record's row from there only
// while they still make its input line (the same count, and each value giving the
// line's divergence as the import made it, either sign); otherwise, and for records
// that were never imported, a record keeps its line's own divergences, degrees.

#include <string>
#include <vector>

#include "study/messages.h"
#include "study/import/record_import.h"
#include "study/measure/study_records.h"

namespace study {

constexpr const char* kDivergencesFile = "divergences.csv";
constexpr const char* kDivergencesHeader = "record,prim,divergence,units";
// The columns that qorstudy measure's CSV adds after the measures' own.
constexpr const char* kDivergenceColumns = "divergence,divergence_units";

const char* unitsName(AngleUnits units);

// A record's rows of divergences.csv, each with its newline.
std::string divergencesCsvLines(const ImportedRecord& record);

// Takes `values` in `units` as the record's divergences when they make its input line
// (see above); false, leaving the record as it is, when they do not.
bool takeImported(StudyRecord& record, const std::vector<double>& values,
                  const std::string& units);

// Applies DIR/divergences.csv at `path` (nothing when there is none) to the records
// read from `inputName`; a record whose line the rows no longer make is said through
// `notes`. Throws StudyError, naming the file and line, for a file that is not one that
// import writes.
void applyImportedDivergences(const std::string& path, const std::string& inputName,
                              std::vector<StudyRecord>& records, const Notes& notes);

// The divergence between primordium `prim` and prim + 1 as imported; NaN for the last
// primordium and beyond.
double importedDivergence(const StudyRecord& record, int prim);

// The fields of kDivergenceColumns for primordium `prim`, without a leading comma.
std::string divergenceFields(const StudyRecord& record, int prim);

}  // namespace study
