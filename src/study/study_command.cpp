/*
 * Carries a study command from its options to its summaries. checkStudyOptions is meant to run
 * first, so that bad values are refused before any file is read; loadCommandStudy then supplies
 * the data that measureWithSummaries measures, summarizes and tests against the nulls. The options
 * are read again from the command line at each step instead of being stored.
 */
#include "study/study_command.h"

#include "study/null_model.h"
#include "study/progress_bar.h"

namespace study {

NullOptions nullOptions(const CommandLine& cl) {
  NullOptions n;
  for (const std::string& kind : cl.values("--null"))
    if (!n.add(kind))
      throw StudyError("--null " + kind + ": not a null; the nulls are position, shuffle and golden");
  // Giving a count turns the shuffle null on by itself. With --null shuffle alone, the count stays
  // at what NullOptions starts with.
  if (cl.has("--shuffles")) {
    n.shuffle = true;
    n.shuffles = static_cast<int>(cl.integer("--shuffles", 0, 1));
  }
  n.seed = static_cast<std::uint64_t>(cl.integer("--seed", 1, 0));
  return n;
}

void checkStudyOptions(const CommandLine& cl) {
  // These results are dropped; the calls are made for their range checks. They come before
  // nullOptions, which reads --shuffles without the upper limit and narrows it to int.
  cl.integer("--shuffles", 0, 1, kMostShuffles);
  cl.integer("--seed", 1, 0);
  cl.integer("--jobs", 0, 1, kMostJobs);
  const NullOptions nulls = nullOptions(cl);
  if (cl.has("--seed") && !nulls.shuffle)
    throw StudyError("--seed is the shuffle null's: give --shuffles K too (or --null shuffle)");
  for (const std::string& s : cl.values("--set")) {
    // One without '=' is said when the directory is read.
    if (s.find('=') == std::string::npos) continue;
    const auto [key, value] = parseOverride(s);
    if (const std::string why = refusedOverrideText(key, value); !why.empty()) throw StudyError(why);
  }
}

StudyData loadCommandStudy(const CommandLine& cl, const Notes& notes) {
  Overrides overrides;
  for (const std::string& s : cl.values("--set")) overrides.push_back(parseOverride(s));
  // The index is not checked, so the caller must already have made sure that there is a positional
  // argument.
  return loadStudy(cl.positional()[0], overrides, notes);
}

std::vector<RecordSummary> measureWithSummaries(const StudyData& data, const CommandLine& cl,
                                                const Notes& notes,
                                                std::vector<std::vector<OrganMeasures>>& measures) {
  const int jobs = static_cast<int>(cl.integer("--jobs", 0, 1, kMostJobs));
  {
    // The inner block ends this bar's life before a note is sent or the second bar is created.
    ProgressBar bar("measure", "records", data.records.size());
    measures = measureStudy(data, jobs, [&](std::size_t done) { bar.update(done); });
  }
  std::vector<RecordSummary> summaries = summarizeStudy(data, measures);
  // The last row is the pooled one, which summarizeStudy appends even when there are no records,
  // so back() is valid.
  if (notes)
    if (const std::string note = uninformativeNote(summaries.back()); !note.empty()) notes(note);
  const NullOptions nulls = nullOptions(cl);
  if (nulls.any()) {
    ProgressBar bar("null model", "shuffles", nulls.shuffle ? nulls.shuffles : 0);
    applyNulls(data, measures, nulls, jobs, notes, summaries,
               [&](std::size_t done) { bar.update(done); });
  }
  return summaries;
}

}  // namespace study
