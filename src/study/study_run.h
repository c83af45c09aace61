#pragma once
// A model directory's study: its parameters and records, the measures of every
// analysis, and the summaries. What `qorstudy measure` does, for any program to call.
//
// Threading: measureStudy runs the records on `jobs` threads (see task_pool.h); its
// results are the same whatever the number.

#include <functional>
#include <string>
#include <vector>

#include "organ_measures.h"
#include "record_summary.h"
#include "study_parameters.h"
#include "study_records.h"

namespace study {

struct StudyData {
  std::string dir;
  StudyParameters parameters;
  std::vector<StudyRecord> records;
};

// DIR's view.v (with `overrides`), its input file and records.csv.
StudyData loadStudy(const std::string& dir, const Overrides& overrides, const Notes& notes);

// The measures of every analysis, per record in record order. `progress` (optional)
// is called now and then with the number of records done.
std::vector<std::vector<OrganMeasures>> measureStudy(
    const StudyData& data, int jobs, const std::function<void(std::size_t)>& progress = {});

// One summary per record, in record order, then the pooled one.
std::vector<RecordSummary> summarizeStudy(const StudyData& data,
                                          const std::vector<std::vector<OrganMeasures>>& measures);

}  // namespace study
