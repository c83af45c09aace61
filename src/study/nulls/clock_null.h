#pragma once
// The clock null: does the least-inhibited angle predict where an organ stands better
// than a fixed-angle clock does?
//
// For each informative analysis of primordium c the clock predicts the angle of the
// primordium just older than it (c + 1, the nearest acting one) plus s x 137.5 degrees,
// s = +1 or -1 fitted as the sign with the smaller sum of absolute errors (+1 on a
// tie), the plant's own direction. Its absolute error is |organ - prediction| wrapped
// to (-180, 180], that of the field |deviation_deg|. The paired difference clock error
// - field error is positive where the field predicts better. Per record: s fitted on
// the record's analyses, and the one-sided Wilcoxon signed-rank test of its differences
// (signed_rank_test.h). Pooled, the plant as the unit (organs of one plant share its
// direction and placement errors): the records of one plant (plantUnits in
// study_records.h; a plant split at a missing angle is several records) are taken
// together, s is fitted per plant over all of them, the plant's median difference is
// one value, and the same test runs on those; the pooled median errors are over every
// analysis with its plant's s. Fitting s favours the clock, so the test is
// conservative.
//
// Threading: reentrant.

#include <vector>

#include "study/measure/organ_measures.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_run.h"

namespace study {

constexpr double kClockDivergenceDeg = 137.5;

// Fills medianAbsErrorFieldDeg, medianAbsErrorClockDeg and pGolden of the summaries
// (records in record order, then the pooled row).
void applyClockNull(const StudyData& data, const std::vector<std::vector<OrganMeasures>>& measures,
                    std::vector<RecordSummary>& summaries);

}  // namespace study
