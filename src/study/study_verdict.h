#pragma once
// The one line that says what a study found, for standard error after its summary:
// the plants and informative organs, each null's pooled answer at the 0.05 level (p <= 0.05)
// ("better than random placement (p = 2.1e-09)", "not better than a 137.5 deg clock
// (p = 0.41)"; the shuffle's p with its Monte Carlo standard error), and the
// parameters used.
//
// Threading: reentrant.

#include <string>

#include "study/record_summary.h"
#include "study/study_parameters.h"
#include "study/study_run.h"

namespace study {

constexpr double kVerdictLevel = 0.05;

std::string verdictLine(const RecordSummary& pooled, const NullOptions& nulls,
                        const StudyParameters& p);

}  // namespace study
