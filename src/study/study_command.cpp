#include "study_command.h"

#include "null_model.h"
#include "progress_bar.h"

namespace study {

void checkStudyOptions(const CommandLine& cl) {
  cl.integer("--shuffles", 0, 1, kMostShuffles);
  cl.integer("--seed", 1, 0);
  cl.integer("--jobs", 0, 1, kMostJobs);
  if (cl.has("--seed") && !cl.has("--shuffles"))
    throw StudyError("--seed is the null model's: give --shuffles K too");
}

StudyData loadCommandStudy(const CommandLine& cl, const Notes& notes) {
  Overrides overrides;
  for (const std::string& s : cl.values("--set")) overrides.push_back(parseOverride(s));
  return loadStudy(cl.positional()[0], overrides, notes);
}

std::vector<RecordSummary> measureWithSummaries(const StudyData& data, const CommandLine& cl,
                                                const Notes& notes,
                                                std::vector<std::vector<OrganMeasures>>& measures) {
  const int jobs = static_cast<int>(cl.integer("--jobs", 0, 1, kMostJobs));
  {
    ProgressBar bar("measure", "records", data.records.size());
    measures = measureStudy(data, jobs, [&](std::size_t done) { bar.update(done); });
  }
  std::vector<RecordSummary> summaries = summarizeStudy(data, measures);
  if (cl.has("--shuffles")) {
    const int shuffles = static_cast<int>(cl.integer("--shuffles", 0, 1, kMostShuffles));
    const auto seed = static_cast<std::uint64_t>(cl.integer("--seed", 1, 0));
    ProgressBar bar("null model", "shuffles", shuffles);
    applyNullModel(runNullModel(data, shuffles, seed, jobs, notes,
                                [&](std::size_t done) { bar.update(done); }),
                   summaries);
  }
  return summaries;
}

}  // namespace study
