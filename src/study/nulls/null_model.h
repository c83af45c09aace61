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
// analyses; that of the pooled row is the mean of the records' statistics (each plant
// one unit; records without an informative analysis left out). The test is one-sided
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
  std::vector<double> pooledMedians;               // [shuffle], the mean of the records'
};

// The permutation of a record's count - 1 divergences that shuffle `s` applies: the
// first analysed - 1 (those leading to analysed primordia 1 .. analysed - 1) permuted
// at random, the rest in place.
std::vector<int> shufflePermutation(int count, int analysed, ShuffleRandom& random);

// The pooled statistic of records' statistics: their mean, NaN left out.
double meanOfDefined(const std::vector<double>& values);

// The record's line with divergence j (1-based, the token before primordium j's age)
// replaced by divergence permutation[j - 1] + 1.
std::string shuffledLine(const StudyRecord& record, const std::vector<int>& permutation);

NullModel runNullModel(const StudyData& data, int shuffles, std::uint64_t seed, int jobs,
                       const Notes& notes, const std::function<void(std::size_t)>& progress = {});

double pShuffle(double real, const std::vector<double>& shuffleMedians);
// The shuffles whose statistic equals `real`.
std::size_t shuffleTies(double real, const std::vector<double>& shuffleMedians);

// Fills the null-model columns of the summaries (the records' rows in record order,
// then the pooled row).
void applyNullModel(const NullModel& null, std::vector<RecordSummary>& summaries);

}  // namespace study
