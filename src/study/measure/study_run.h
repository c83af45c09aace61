#pragma once
// A model directory's study: its parameters and records, the measures of every
// analysis, and the summaries. What `qorstudy measure` does, for any program to call.
//
// Threading: measureStudy runs the records on `jobs` threads (see task_pool.h); its
// results are the same whatever the number.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "study/measure/organ_measures.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"

namespace study {

struct StudyData {
  std::string dir;
  StudyParameters parameters;
  std::vector<StudyRecord> records;
};

// DIR's view.v (with `overrides`), its input file and records.csv. `parameterNotes`:
// say the warnings about the parameters of the analysis (parameterWarnings), which a
// caller that takes no ring leaves out.
StudyData loadStudy(const std::string& dir, const Overrides& overrides, const Notes& notes,
                    bool parameterNotes = true);

// The measures of every analysis, per record in record order. `progress` (optional)
// is called now and then with the number of records done.
std::vector<std::vector<OrganMeasures>> measureStudy(
    const StudyData& data, int jobs, const std::function<void(std::size_t)>& progress = {});

struct NullModel;  // study/null_model.h

// The nulls to run on a study's measures (position_null.h, null_model.h, clock_null.h).
struct NullOptions {
  bool position = false;
  bool shuffle = false;
  bool golden = false;
  static constexpr int kMostShuffles = 1000000;  // shuffles: 1 .. this
  int shuffles = 1000;     // the shuffle null's permutations
  std::uint64_t seed = 1;  // the shuffle null's seed
  bool any() const { return position || shuffle || golden; }
  // The seed when a null that draws random numbers (the shuffle null) is run.
  std::optional<std::uint64_t> usedSeed() const {
    return shuffle ? std::optional<std::uint64_t>(seed) : std::nullopt;
  }
  SummaryColumns columns() const;
  // Turns on the null named `kind` (position, shuffle, golden); false for another name.
  bool add(const std::string& kind);
};

// Fills the columns of the nulls asked for, with the Benjamini-Hochberg q-values of
// each over the records' rows (the pooled row's q is NaN). `progress` is called with
// the shuffles done. `shuffled`, when given, receives the shuffle null's statistics
// (every record's and the pooled one's per shuffle) when that null is run.
void applyNulls(const StudyData& data, const std::vector<std::vector<OrganMeasures>>& measures,
                const NullOptions& nulls, int jobs, const Notes& notes,
                std::vector<RecordSummary>& summaries,
                const std::function<void(std::size_t)>& progress = {},
                NullModel* shuffled = nullptr);

// A column after the divergences: its name, and its field of record i's analysis m.
struct ExtraColumn {
  std::string name;
  std::function<std::string(std::size_t i, const OrganMeasures& m)> field;
};

// qorstudy measure's CSV: the measures' header (organ_measures.h) with the divergences
// as imported (imported_divergences.h) and `extra` when it has a name, then one line
// per analysis.
std::string measuresCsvText(const StudyData& data,
                            const std::vector<std::vector<OrganMeasures>>& measures,
                            const ExtraColumn& extra = {});

// One summary per record, in record order, then the pooled one.
std::vector<RecordSummary> summarizeStudy(const StudyData& data,
                                          const std::vector<std::vector<OrganMeasures>>& measures);

// One summary per group of records (records.csv's group column), in order of the
// groups' first records, each pooled as the row "all" is, with record "group" and the
// group's name as its plant; the nulls' columns are NaN. Records without a group are
// in none; empty when no record has one.
std::vector<RecordSummary> summarizeGroups(const StudyData& data,
                                           const std::vector<std::vector<OrganMeasures>>& measures);

}  // namespace study
