#pragma once
// The shuffle null: does the order of a plant's divergences matter for how well its
// organs stand on their fields, beyond what the same divergences in a random order
// give?
//
// Each shuffle permutes, in every record, the divergences that lead to analysed organs
// (divergence j, 1-based, leads to primordium j; the analysed primordia are those the
// window takes, 0 .. count - MinPrims - 1) and keeps fixed the divergences leading to
// the primordia that only act, and every age; it analyses the result as the real record
// is analysed. The statistic of a record is the median share_below of its informative
// analyses. That of the pooled row takes the plant as the unit: a plant's statistic is
// the median share_below of the informative analyses of all its records (plantUnits in
// study_records.h: a plant split at a missing angle is several records, each shuffled
// within itself, since no divergence is known across the gap), and the pooled one is
// the mean of the plants' statistics (plants without an informative analysis left
// out), so a split plant counts once. The test is one-sided
// (small is better): p_shuffle = (1 + shuffles whose statistic is at most the real
// one) / (shuffles + 1), a valid p-value for any number of shuffles K; its Monte Carlo
// standard error is sqrt(p (1 - p) / K), and the shuffles whose statistic equals the
// real one (ties, counted as at most) are reported.
//
// A shuffled record is the record's line with its divergence tokens permuted, read
// again by the plug-in's reader, so it is exactly the record a file holding that line
// would give. The permutation of record i in shuffle s comes from ShuffleRandom(seed,
// i, s): the result is the same whatever the number of threads. A record whose line a
// token stopped is not shuffled: its own statistics are NaN, and the pooled ones take
// it as it is.
//
// Threading: runNullModel runs the shuffles on `jobs` threads, one Analyser each.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "study/measure/record_summary.h"
#include "study/nulls/shuffle_random.h"
#include "study/measure/study_run.h"

namespace study {

struct NullModel {
  int shuffles = 0;
  std::uint64_t seed = 0;
  std::vector<std::vector<double>> recordMedians;  // [record index][shuffle]
  std::vector<double> pooledMedians;               // [shuffle], the mean of the plants'
};

// The permutation of a record's count - 1 divergences that shuffle `s` applies: the
// first analysed - 1 (those leading to analysed primordia 1 .. analysed - 1) permuted
// at random, the rest in place.
std::vector<int> shufflePermutation(int count, int analysed, ShuffleRandom& random);

// The mean of `values`, NaN left out (NaN when none is left).
double meanOfDefined(const std::vector<double>& values);

// The pooled statistic of analyses: the mean over plants of each plant's median
// share_below over the informative analyses of all its records; plantOf[i] is the
// plant of measures[i] (plantUnits: 0 .. plants - 1).
double pooledShuffleStatistic(const std::vector<std::vector<OrganMeasures>>& measures,
                              const std::vector<int>& plantOf);

// The record's line with divergence j (1-based, the token before primordium j's age)
// replaced by divergence permutation[j - 1] + 1.
std::string shuffledLine(const StudyRecord& record, const std::vector<int>& permutation);

NullModel runNullModel(const StudyData& data, int shuffles, std::uint64_t seed, int jobs,
                       const Notes& notes, const std::function<void(std::size_t)>& progress = {});

double pShuffle(double real, const std::vector<double>& shuffleMedians);
// The shuffles whose statistic equals `real`.
std::size_t shuffleTies(double real, const std::vector<double>& shuffleMedians);

// Fills the null-model columns of the summaries (the records' rows in record order,
// then the pooled row) of `data` and its `measures` (as measureStudy gives them, from
// which the real records' statistics come).
void applyNullModel(const NullModel& null, const StudyData& data,
                    const std::vector<std::vector<OrganMeasures>>& measures,
                    std::vector<RecordSummary>& summaries);

}  // namespace study
