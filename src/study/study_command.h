#pragma once
// What the measure and plot commands share: the model directory with the --set
// overrides, the options of the null model, and the measures with their summaries,
// with progress bars on a terminal.

#include <vector>

#include "study/command_line.h"
#include "study/messages.h"
#include "study/organ_measures.h"
#include "study/record_summary.h"
#include "study/study_run.h"

namespace study {

// The options that both commands take.
inline const std::set<std::string> kStudyOptions = {"--set", "--shuffles", "--seed", "--jobs"};

// The ranges of the counts, checked before anything is allocated: --shuffles 1 to a
// million (a p-value's resolution of 1e-6), --jobs 1 to 4096.
constexpr long long kMostShuffles = 1000000;
constexpr long long kMostJobs = 4096;

// Throws StudyError for values out of range, a --seed without the shuffle null, an
// unknown --null kind, and a --set value that the measures refuse.
void checkStudyOptions(const CommandLine& cl);

// The nulls that --null KIND (repeatable: position, shuffle, golden) and --shuffles K
// (the shuffle null with K permutations) ask for.
NullOptions nullOptions(const CommandLine& cl);

// The directory (the one positional argument) with the --set overrides.
StudyData loadCommandStudy(const CommandLine& cl, const Notes& notes);

// Every analysis's measures (into `measures`) and the summaries, with the columns of
// the nulls asked for.
std::vector<RecordSummary> measureWithSummaries(const StudyData& data, const CommandLine& cl,
                                                const Notes& notes,
                                                std::vector<std::vector<OrganMeasures>>& measures);

}  // namespace study
