#pragma once
// The one line that says what a study found, for standard error after its summary:
// the plants (records.csv's plant column: a plant split into several records counts
// once; the records too where they differ) and informative organs, each null's pooled answer at the 0.05 level (p <= 0.05)
// ("better than random placement (p = 2.1e-09)", "not better than a 137.5 deg clock
// (p = 0.41)"; the shuffle's p with its Monte Carlo standard error), and the
// parameters used.
//
// Threading: reentrant.

#include <string>
#include <vector>

#include "study/measure/record_summary.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_run.h"

namespace study {

constexpr double kVerdictLevel = 0.05;

// The nulls' answers alone: "better than random placement (p = 2.1e-09); ...", or
// "no null run (...)".
std::string nullAnswers(const RecordSummary& pooled, const NullOptions& nulls);

// `summaries`: one per record of `data`, in record order, then the pooled one.
std::string verdictLine(const std::vector<RecordSummary>& summaries, const NullOptions& nulls,
                        const StudyData& data);

}  // namespace study
