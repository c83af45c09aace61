#pragma once
// The null model: is a record's organs' share_below smaller than chance would give?
//
// Each shuffle permutes the divergences of every record at random, keeps the ages,
// and analyses the result as the real record is analysed; its statistic is the median
// share_below per record and over all records pooled. p_shuffle = (1 + the number of
// shuffles whose median is at most the real one) / (shuffles + 1).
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

#include "record_summary.h"
#include "study_run.h"

namespace study {

struct NullModel {
  int shuffles = 0;
  std::uint64_t seed = 0;
  std::vector<std::vector<double>> recordMedians;  // [record index][shuffle]
  std::vector<double> pooledMedians;               // [shuffle]
};

// The record's line with divergence j (1-based, the token before primordium j's age)
// replaced by divergence permutation[j - 1] + 1.
std::string shuffledLine(const StudyRecord& record, const std::vector<int>& permutation);

NullModel runNullModel(const StudyData& data, int shuffles, std::uint64_t seed, int jobs,
                       const Notes& notes, const std::function<void(std::size_t)>& progress = {});

double pShuffle(double real, const std::vector<double>& shuffleMedians);

// Fills the null-model columns of the summaries (the records' rows in record order,
// then the pooled row).
void applyNullModel(const NullModel& null, std::vector<RecordSummary>& summaries);

}  // namespace study
