/*
 * Loads a model directory, measures its records in parallel and summarizes them. The three
 * functions run in that order, and index i means the same record in the data, the measures and the
 * summaries. The summaries hold one row more, the pooled one at the end.
 */
#include "study_run.h"

#include <algorithm>

#include "record_measures.h"
#include "task_pool.h"

namespace study {

StudyData loadStudy(const std::string& dir, const Overrides& overrides, const Notes& notes) {
  StudyData data;
  data.dir = dir;
  data.parameters = readStudyParameters(dir, overrides);
  // The input file's name comes from the parameters, so they must be read first.
  data.records = readDirectoryRecords(dir, data.parameters.inFile, notes);
  return data;
}

std::vector<std::vector<OrganMeasures>> measureStudy(
    const StudyData& data, int jobs, const std::function<void(std::size_t)>& progress) {
  // Sized in full beforehand, so each task writes to its own slot without a lock and the results
  // stay in record order.
  std::vector<std::vector<OrganMeasures>> measures(data.records.size());
  // No more workers (each with its scratch space) than records.
  jobs = static_cast<int>(std::min<std::size_t>(jobCount(jobs), std::max<std::size_t>(data.records.size(), 1)));
  // One measurer per worker keeps scratch space unshared. Four jobs for three records become
  // three; with no records one remains.
  std::vector<RecordMeasurer> measurers(jobs);
  runTasks(
      data.records.size(), jobs,
      [&](std::size_t i, int worker) {
        const StudyRecord& r = data.records[i];
        measurers[worker].measure(r.prims, r.id, data.parameters, measures[i]);
      },
      progress);
  return measures;
}

std::vector<RecordSummary> summarizeStudy(const StudyData& data,
                                          const std::vector<std::vector<OrganMeasures>>& measures) {
  std::vector<RecordSummary> rows;
  for (std::size_t i = 0; i < data.records.size(); ++i)
    rows.push_back(summarize(measures[i], std::to_string(data.records[i].id),
                             data.records[i].plant));
  rows.push_back(summarizePooled(measures, "all", "all"));
  return rows;
}

}  // namespace study
