#pragma once
// What the window's overlay knows of the organ an analysis line shows, beyond the
// line: its plant (from records.csv), where the organs of its window lie in the model's
// plane, and, in an imported directory (one with records.csv), the study's measures of
// it. All of it comes from the study's own readers and measures, on the records and
// parameters the model itself reads.
//
// The model's analyses come in the order of the study's: record by record in file
// order, window by window (study/record_measures.h). So the k-th analysis line of a
// model is the study's k-th analysis; each is checked against the line (its id,
// primordium, acting count and inhibitions as the model prints them) before it is
// shown.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "study/measure/organ_measures.h"
#include "study/measure/record_measures.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"

struct ShownOrgan {
  std::string plant;  // from records.csv; empty when it has none for the id
  bool placed = false;  // the study's analysis is the line's: the fields below are set
  std::vector<core::Point> organs;  // the window's organs in the plane, the analysed one first
  bool hasBest = false;
  core::Point best;  // the ring point of the least inhibition
  bool measured = false;  // the directory is imported: `measures` holds the study's
  study::OrganMeasures measures;
  std::string problem;  // why `placed` is false, when it is for a reason worth saying
};

class ModelRecords {
 public:
  // Reads the parameter file `viewFile` (the one the model reads), the input file it
  // names (relative to `modelDir` unless absolute) and `modelDir`/records.csv when
  // there is one. Never throws: what could not be read is problem().
  ModelRecords(const std::string& modelDir, const std::string& viewFile);

  // Empty when the records and parameters were read.
  const std::string& problem() const { return problem_; }
  // True when the directory has a records.csv (it has been imported).
  bool imported() const { return imported_; }
  // The radius of a drawn organ (PrimSize), plane units; 0 when view.v has none.
  double organRadius() const { return organRadius_; }

  // The organ of the model's analysis line `line`, the `ordinal`-th (0 first) since the
  // model was made.
  ShownOrgan organ(long long ordinal, const std::string& line) const;

 private:
  std::string problem_;
  bool imported_ = false;
  double organRadius_ = 0;
  study::StudyParameters parameters_;
  std::vector<study::StudyRecord> records_;
  std::vector<long long> analysesBefore_;  // analyses of the records before each record
  std::map<int, std::string> plants_;
  mutable study::RecordMeasurer measurer_;
};
