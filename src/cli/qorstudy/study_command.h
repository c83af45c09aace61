#pragma once
// What the measure, plot and report commands share: their options (the --set
// overrides, the nulls, the threads), the model directory with the overrides, and the
// measures with their summaries, with progress bars on a terminal. The other commands
// read their --set overrides and --null kinds here too.

#include <vector>

#include "cli/qorstudy/command.h"
#include "study/messages.h"
#include "study/measure/organ_measures.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_run.h"
#include "study/task_pool.h"

namespace study {

// The options that the three commands take, declared on `c`: --set, --null (unless
// `nullKinds` is false: plot's summary takes the shuffle null only), --shuffles,
// --seed, --jobs, with their checks (a --seed without the shuffle null, an unknown
// --null kind, a --set value that the measures refuse: status 2).
void declareStudyOptions(Command& c, bool nullKinds = true);

// The --set overrides (Key=Value, repeatable), in the order given.
Overrides commandOverrides(const CommandLine& cl);

// Throws StudyError for a --set value that the measures refuse.
void checkOverrides(const CommandLine& cl);

// The nulls that --null KIND (repeatable: position, shuffle, golden) asks for, added to
// `nulls`; throws CommandLineError for any other kind.
void addNullKinds(const CommandLine& cl, NullOptions& nulls);

// The nulls that --null KIND (repeatable: position, shuffle, golden) and --shuffles K
// (the shuffle null with K permutations) ask for.
NullOptions nullOptions(const CommandLine& cl);

// The directory (the one positional argument) with the --set overrides; the warnings
// about the analysis's parameters said unless `parameterNotes` is false.
StudyData loadCommandStudy(const CommandLine& cl, const Notes& notes, bool parameterNotes = true);

// Every analysis's measures (into `measures`) and the summaries, with the columns of
// the nulls asked for.
std::vector<RecordSummary> measureWithSummaries(const StudyData& data, const CommandLine& cl,
                                                const Notes& notes,
                                                std::vector<std::vector<OrganMeasures>>& measures);

}  // namespace study
