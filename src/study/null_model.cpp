/*
 * Estimates by simulation how often a record's divergences in random order give a median
 * share_below as small as the real one. runNullModel rebuilds each record's line with permuted
 * divergence tokens, reads and measures it, and stores one median per record and one over all
 * organs pooled. applyNullModel then turns those columns into quantiles and a p-value for each
 * summary row. Shuffles run in parallel without locks, since each task writes only the elements of
 * its own shuffle index and each worker has its own scratch.
 */
#include "null_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/record.h"
#include "record_measures.h"
#include "shuffle_random.h"
#include "task_pool.h"

namespace study {

namespace {

// Marks a statistic that does not exist; it stays apart from every real share and fails every
// comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// White space as the stream's extraction sees it in the C locale.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    // Trailing white space leaves start equal to i, so no empty token is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::string shuffledLine(const StudyRecord& record, const std::vector<int>& permutation) {
  std::vector<std::string> t = tokens(record.text);
  std::vector<std::string> shuffled = t;
  // Divergences sit at the even tokens from 2 on, each followed by its age. With permutation {1,
  // 0}, tokens 2 and 4 change places while ages 3 and 5 stay. Reading from `t` keeps earlier
  // replacements from being picked up again. Each index 2 + 2j must exist in the line.
  for (std::size_t j = 0; j < permutation.size(); ++j)
    shuffled[2 + 2 * j] = t[2 + 2 * permutation[j]];
  std::string line;
  for (const std::string& s : shuffled) line += (line.empty() ? "" : " ") + s;
  // A divergence followed by white space alone makes a primordium of age 0.
  if (!record.text.empty() && isBlank(record.text.back())) line += ' ';
  return line;
}

NullModel runNullModel(const StudyData& data, int shuffles, std::uint64_t seed, int jobs,
                       const Notes& notes, const std::function<void(std::size_t)>& progress) {
  NullModel null;
  null.shuffles = shuffles;
  null.seed = seed;
  const std::size_t records = data.records.size();
  // Sized before the threads start, so no vector grows while they write. Entries never written, as
  // for a record not read whole, stay NaN.
  null.recordMedians.assign(records, std::vector<double>(shuffles, kNaN));
  null.pooledMedians.assign(shuffles, kNaN);
  for (const StudyRecord& r : data.records)
    if (!r.readWhole && notes)
      notes("record " + std::to_string(r.id) + " (line " + std::to_string(r.line) +
            "): not read whole, so not shuffled; it has no p_shuffle of its own and is kept as it "
            "is in the pooled shuffles");

  // More workers than shuffles would sit idle; the inner max keeps the limit at 1 when there are
  // no shuffles.
  jobs = static_cast<int>(std::min<long long>(jobCount(jobs), std::max(shuffles, 1)));
  struct Scratch {
    RecordMeasurer measurer;
    core::RecordLine line;
    std::vector<OrganMeasures> measures;
    std::vector<double> shares, pooled;
  };
  std::vector<Scratch> scratch(jobs);
  runTasks(
      shuffles, jobs,
      [&](std::size_t s, int worker) {
        Scratch& w = scratch[worker];
        w.pooled.clear();
        for (const StudyRecord& r : data.records) {
          // An empty record has no divergences, and its size less one would be -1.
          if (r.prims.empty()) continue;
          w.measures.clear();
          if (!r.readWhole) {
            // Kept as it is, so the pooled shuffles cover the same analyses as the real run.
            w.measurer.measure(r.prims, r.id, data.parameters, w.measures);
            for (const OrganMeasures& m : w.measures) w.pooled.push_back(m.shareBelow);
            continue;
          }
          // A new generator for each record and shuffle, so no draw depends on what the worker did
          // before.
          ShuffleRandom random(seed, r.index, s);
          const std::vector<int> permutation =
              randomPermutation(static_cast<int>(r.prims.size()) - 1, random);
          core::readRecordLine(shuffledLine(r, permutation), w.line);
          w.measurer.measure(w.line.prims, r.id, data.parameters, w.measures);
          w.shares.clear();
          for (const OrganMeasures& m : w.measures) w.shares.push_back(m.shareBelow);
          w.pooled.insert(w.pooled.end(), w.shares.begin(), w.shares.end());
          null.recordMedians[r.index][s] = median(w.shares);
        }
        null.pooledMedians[s] = median(w.pooled);
      },
      progress);
  return null;
}

double pShuffle(double real, const std::vector<double>& shuffleMedians) {
  if (std::isnan(real) || shuffleMedians.empty()) return kNaN;
  std::size_t atMost = 0;
  // A NaN median is not counted here but still enlarges the denominator. With 99 shuffles of which
  // 4 are at most `real`, p = 5 / 100 = 0.05; with none it is 0.01, never 0.
  for (const double m : shuffleMedians)
    if (m <= real) ++atMost;
  return (1.0 + atMost) / (shuffleMedians.size() + 1.0);
}

void applyNullModel(const NullModel& null, std::vector<RecordSummary>& summaries) {
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    // The last row is the pooled one, so `summaries` needs exactly one row more than
    // recordMedians.
    const bool pooled = i == summaries.size() - 1;
    const std::vector<double>& medians = pooled ? null.pooledMedians : null.recordMedians[i];
    bool any = false;
    for (const double m : medians) any = any || !std::isnan(m);
    RecordSummary& s = summaries[i];
    s.nullLow = quantile(medians, 0.025);
    s.nullHigh = quantile(medians, 0.975);
    // Without the `any` test a column of NaN alone would count no shuffle and get 1 / (K + 1), the
    // smallest p possible.
    s.pShuffle = any ? pShuffle(s.medianShareBelow, medians) : kNaN;
  }
}

}  // namespace study
