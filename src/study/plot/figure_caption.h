#pragma once
// The caption line below every figure: what data it shows, with which parameters, the
// p-values of the nulls that were run, and the program's version, so that a figure
// taken out of its folder still says how it was made.

#include <QString>
#include <string>
#include <vector>

#include "study/measure/record_summary.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_run.h"

namespace study {

// "alpha 3.39, beta 0.579, Distance 0.002, MaxPrims 10": the numbers as the CSV files
// write them (study/number_text.h).
std::string parameterText(const StudyParameters& p);

// The pooled row's p-values of the nulls that were run, to four digits as the summary
// writes them, e.g. "all records: p_position 0.0002, p_shuffle 0.005 (200 shuffles)";
// empty when no null was run.
std::string nullText(const RecordSummary& pooled, int shuffles);

// The parts joined by " · ", empty parts left out, and "qorstudy VERSION" last.
QString figureCaption(const std::vector<std::string>& parts);

// The captions of the study's figures: "DIR: PLANT (record R)" (with ", primordium P"
// for a ring, P >= 0), or "DIR: N records" and the nulls' p-values for the summary,
// each with the parameters and the version.
QString recordCaption(const StudyData& data, const StudyRecord& record, int prim = -1);
QString summaryCaption(const StudyData& data, const std::vector<RecordSummary>& summaries,
                       int shuffles);

}  // namespace study
