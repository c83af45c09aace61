/*
 * Turns parsed options into overrides, null settings and measured results for the commands that
 * analyse a model directory. Values are checked once while the command line is checked, before the
 * directory is read, and read again from the same CommandLine when the body runs, so no state is
 * kept between the two. A command declares the options, then loads the study, then measures it;
 * the nulls come last because they work on the finished measures and summaries.
 */
#include "cli/qorstudy/study_command.h"

#include "study/nulls/null_model.h"
#include "study/progress_bar.h"

namespace study {

// Kinds are added to what `nulls` already holds, so a caller with settings of its own, such as the
// sweep, can use it too. Kinds before a bad one have been added by the time it throws.
void addNullKinds(const CommandLine& cl, NullOptions& nulls) {
  for (const std::string& kind : cl.values("--null"))
    if (!nulls.add(kind))
      throw CommandLineError("--null " + kind +
                             ": not a null; the nulls are position, shuffle and golden");
}

// With --null shuffle alone, the number of permutations stays at the default of NullOptions. The
// seed is set even when no shuffle null is asked for.
NullOptions nullOptions(const CommandLine& cl) {
  NullOptions n;
  addNullKinds(cl, n);
  if (cl.has("--shuffles")) {
    n.shuffle = true;
    n.shuffles = static_cast<int>(cl.integer("--shuffles", 0));
  }
  n.seed = static_cast<std::uint64_t>(cl.integer("--seed", 1));
  return n;
}

Overrides commandOverrides(const CommandLine& cl) {
  Overrides overrides;
  for (const std::string& s : cl.values("--set")) overrides.push_back(parseOverride(s));
  return overrides;
}

// Needs only the text of the options, so a refused value stops the command before any file of the
// study is opened.
void checkOverrides(const CommandLine& cl) {
  for (const std::string& s : cl.values("--set")) {
    // One without '=' is said when the directory is read.
    if (s.find('=') == std::string::npos) continue;
    const auto [key, value] = parseOverride(s);
    // An empty answer means that the value is accepted; any other text is the message to show.
    if (const std::string why = refusedOverrideText(key, value); !why.empty()) throw StudyError(why);
  }
}

void declareStudyOptions(Command& c, bool nullKinds) {
  c.value("--set", "Key=Value",
          "override a parameter of view.v for this run (repeatable); the key must be one "
          "view.v has",
          true);
  if (nullKinds)
    c.value("--null", "KIND",
            "test the measures against a null: position, shuffle or golden (repeatable; "
            "each is defined below)",
            true);
  c.integer("--shuffles", "K",
            "the shuffle null's permutations, 1 to 1000000 (default 1000); alone it means "
            "--null shuffle",
            1, NullOptions::kMostShuffles);
  c.integer("--seed", "S", "the shuffle null's seed (default 1); results do not depend on --jobs", 0);
  c.integer("--jobs", "N", "threads, 1 to 4096 (default: every processor)", 1, kMostJobs);
  // Building the null options here and dropping them is deliberate work: an unknown --null kind
  // throws during the check, before the study is loaded.
  c.check([](const CommandLine& cl) {
    const NullOptions nulls = nullOptions(cl);
    if (cl.has("--seed") && !nulls.shuffle)
      throw StudyError("--seed is the shuffle null's: give --shuffles K too (or --null shuffle)");
    checkOverrides(cl);
  });
}

StudyData loadCommandStudy(const CommandLine& cl, const Notes& notes, bool parameterNotes) {
  return loadStudy(cl.positional()[0], commandOverrides(cl), notes, parameterNotes);
}

// `measures` is overwritten, and the nulls later add their results to the summaries that are
// returned.
std::vector<RecordSummary> measureWithSummaries(const StudyData& data, const CommandLine& cl,
                                                const Notes& notes,
                                                std::vector<std::vector<OrganMeasures>>& measures) {
  const int jobs = static_cast<int>(cl.integer("--jobs", 0));
  {
    // The block ends the bar's life before the note below is printed or a second bar starts.
    ProgressBar bar("measure", "records", data.records.size());
    measures = measureStudy(data, jobs, [&](std::size_t done) { bar.update(done); });
  }
  std::vector<RecordSummary> summaries = summarizeStudy(data, measures);
  // `notes` may be an empty function, so it is tested before the call. Only the last summary is
  // asked about, which relies on the list not being empty.
  if (notes)
    if (const std::string note = uninformativeNote(summaries.back()); !note.empty()) notes(note);
  const NullOptions nulls = nullOptions(cl);
  if (nulls.any()) {
    // Only shuffles are counted, so the total is 0 when just the position or golden null runs.
    ProgressBar bar("null model", "shuffles", nulls.shuffle ? nulls.shuffles : 0);
    applyNulls(data, measures, nulls, jobs, notes, summaries,
               [&](std::size_t done) { bar.update(done); });
  }
  return summaries;
}

}  // namespace study
