#pragma once
// The report of a model directory's study as one HTML page (see html_page.h): the data
// (input file, records, plants, organs, analyses, and what reading them noted), the
// parameters, the per-record and pooled summary with the columns of every null that
// was run and the verdict line, a fit's tables when one is given, and the figures (the
// summary, then one per record), all inline.
//
// Threading: draws with Qt's painter, so it runs on the thread that made the
// application (see plot_file.h).

#include <string>
#include <vector>

#include "study/measure/organ_measures.h"
#include "study/output_check.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_run.h"

namespace study {

struct ReportInput {
  const StudyData* data = nullptr;
  const std::vector<std::vector<OrganMeasures>>* measures = nullptr;  // per record
  const std::vector<RecordSummary>* summaries = nullptr;  // per record, then pooled
  NullOptions nulls;  // the nulls run, whose columns the summaries carry
  std::vector<std::string> notes;  // what reading the directory said, line by line
  std::string fitDir;              // a fit's output directory, or empty
  std::string command;             // the command line that made the report
  std::vector<NamedFile> inputs;   // the files it reports on, digested in its provenance
};

// The page; throws StudyError when a figure cannot be drawn or a fit's table read.
std::string studyReport(const ReportInput& in);

}  // namespace study
