/*
 * Builds the random distribution that real median share_below values are compared with, and turns
 * the comparison into p-values. runNullModel goes first: for each shuffle it permutes divergence
 * tokens in each fully read record's text, parses and measures the new line, and stores one median
 * per record and one statistic over plants. applyNullModel then sets these against the real
 * measures and writes the summaries' columns. Both sides compute the pooled statistic through
 * PlantShares, so real and shuffled values stay comparable. NaN marks a value that could not be
 * formed and is filtered out before p is counted.
 */
#include "study/nulls/null_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/record.h"
#include "study/measure/record_measures.h"
#include "study/nulls/shuffle_random.h"
#include "study/task_pool.h"

namespace study {

namespace {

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
    // Trailing blanks leave i equal to start, so no empty token is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The informative analyses' share_below, appended to `out`.
void addInformativeShares(const std::vector<OrganMeasures>& measures, std::vector<double>& out) {
  for (const OrganMeasures& m : measures)
    if (m.informative) out.push_back(m.shareBelow);
}

// The informative analyses' share_below.
void informativeShares(const std::vector<OrganMeasures>& measures, std::vector<double>& out) {
  // The caller reuses one buffer for successive records; without clearing, a record's median would
  // include the shares of those before it.
  out.clear();
  addInformativeShares(measures, out);
}

// Each plant's informative share_below over all its records, and the pooled statistic
// of them: the mean of the plants' medians.
class PlantShares {
 public:
  // Must run before each shuffle's adds. Clearing the inner vectors instead of replacing them
  // keeps their storage for the next shuffle.
  void reset(std::size_t plants) {
    shares_.resize(plants);
    for (std::vector<double>& s : shares_) s.clear();
  }
  void add(int plant, const std::vector<OrganMeasures>& measures) {
    addInformativeShares(measures, shares_.at(static_cast<std::size_t>(plant)));
  }
  // Shares {0.1, 0.3} and {0.5} from two records of one plant give 0.3; with a second plant at 0.7
  // the result is 0.5, each plant weighing the same however many organs it has.
  double statistic() {
    medians_.clear();
    for (const std::vector<double>& s : shares_) medians_.push_back(median(s));
    return meanOfDefined(medians_);
  }

 private:
  std::vector<std::vector<double>> shares_;
  std::vector<double> medians_;
};

// Plant numbers start at 0, so the count is the largest plus one: {0, 0, 1} gives 2.
std::size_t plantCount(const std::vector<int>& plantOf) {
  return plantOf.empty() ? 0 : static_cast<std::size_t>(*std::max_element(plantOf.begin(), plantOf.end())) + 1;
}

}  // namespace

// With count 10 and analysed 7 there are 9 divergences: entries 0 to 5 are permuted and 6, 7 and 8
// stay in place. The clamps make a record of zero or one primordium give an empty permutation.
std::vector<int> shufflePermutation(int count, int analysed, ShuffleRandom& random) {
  const int divergences = std::max(count - 1, 0);
  const int free = std::clamp(analysed - 1, 0, divergences);
  std::vector<int> p = randomPermutation(free, random);
  for (int j = free; j < divergences; ++j) p.push_back(j);
  return p;
}

double meanOfDefined(const std::vector<double>& values) {
  double sum = 0;
  int n = 0;
  for (const double v : values)
    if (!std::isnan(v)) {
      sum += v;
      ++n;
    }
  // 0.2, NaN and 0.4 give 0.3, since n counts only the defined values.
  return n ? sum / n : kNaN;
}

double pooledShuffleStatistic(const std::vector<std::vector<OrganMeasures>>& measures,
                              const std::vector<int>& plantOf) {
  PlantShares plants;
  plants.reset(plantCount(plantOf));
  for (std::size_t i = 0; i < measures.size(); ++i) plants.add(plantOf.at(i), measures[i]);
  return plants.statistic();
}

std::string shuffledLine(const StudyRecord& record, const std::vector<int>& permutation) {
  std::vector<std::string> t = tokens(record.text);
  std::vector<std::string> shuffled = t;
  // Divergences sit at tokens 2, 4, 6 and so on, with ages between them. Reading from the
  // untouched copy t matters: permutation {1, 0} swaps tokens 2 and 4, whereas working in place
  // would lose one. The line must hold a token for every index used.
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
  // NaN is the starting value, so records skipped below, empty or not read whole, keep it in every
  // shuffle.
  null.recordMedians.assign(records, std::vector<double>(shuffles, kNaN));
  null.pooledMedians.assign(shuffles, kNaN);
  const std::vector<int> plantOf = plantUnits(data.records);
  for (const StudyRecord& r : data.records)
    if (!r.readWhole && notes)
      notes("record " + std::to_string(r.id) + " (line " + std::to_string(r.line) +
            "): not read whole, so not shuffled; it has no p_shuffle of its own and is kept as it "
            "is in the pooled shuffles");

  // No more workers than shuffles, and at least one even for zero shuffles, so scratch is never
  // empty.
  jobs = static_cast<int>(std::min<long long>(jobCount(jobs), std::max(shuffles, 1)));
  struct Scratch {
    RecordMeasurer measurer;
    core::RecordLine line;
    std::vector<OrganMeasures> measures;
    std::vector<double> shares;
    PlantShares plants;
  };
  // One entry per worker, indexed by the worker number, so buffers are reused across shuffles
  // without being shared between threads.
  std::vector<Scratch> scratch(jobs);
  runTasks(
      shuffles, jobs,
      [&](std::size_t s, int worker) {
        Scratch& w = scratch[worker];
        w.plants.reset(plantCount(plantOf));
        for (std::size_t i = 0; i < records; ++i) {
          const StudyRecord& r = data.records[i];
          if (r.prims.empty()) continue;
          w.measures.clear();
          if (!r.readWhole) {
            // Kept as it is, so the pooled shuffles cover the same records as the real run.
            w.measurer.measure(r.prims, r.id, data.parameters, w.measures);
            w.plants.add(plantOf[i], w.measures);
            continue;
          }
          const int count = static_cast<int>(r.prims.size());
          // Must match the window the measurer analyses: 10 primordia with minPrims 3 leave 7
          // analysed.
          const int analysed = std::max(count - data.parameters.minPrims, 0);
          ShuffleRandom random(seed, r.index, s);
          core::readRecordLine(shuffledLine(r, shufflePermutation(count, analysed, random)),
                               w.line);
          w.measurer.measure(w.line.prims, r.id, data.parameters, w.measures);
          informativeShares(w.measures, w.shares);
          // Each shuffle writes only its own column s, so threads need no lock. Rows go by
          // r.index, while applyNullModel reads them by position, so the two must agree.
          null.recordMedians[r.index][s] = median(w.shares);
          w.plants.add(plantOf[i], w.measures);
        }
        null.pooledMedians[s] = w.plants.statistic();
      },
      progress);
  return null;
}

// Real 0.3 against 0.2, 0.3 and 0.5 gives (1 + 2) / 4 = 0.75. A NaN median would fail the
// comparison yet still enlarge the denominator, so callers drop NaNs first.
double pShuffle(double real, const std::vector<double>& shuffleMedians) {
  if (std::isnan(real) || shuffleMedians.empty()) return kNaN;
  std::size_t atMost = 0;
  for (const double m : shuffleMedians)
    if (m <= real) ++atMost;
  return (1.0 + atMost) / (shuffleMedians.size() + 1.0);
}

std::size_t shuffleTies(double real, const std::vector<double>& shuffleMedians) {
  std::size_t ties = 0;
  for (const double m : shuffleMedians) ties += m == real;
  return ties;
}

void applyNullModel(const NullModel& null, const StudyData& data,
                    const std::vector<std::vector<OrganMeasures>>& measures,
                    std::vector<RecordSummary>& summaries) {
  // The pooled row needs the mean of plant medians, the same statistic each shuffle stored, so it
  // is computed anew from the real measures.
  const double pooledStatistic = pooledShuffleStatistic(measures, plantUnits(data.records));
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    const bool pooled = i == summaries.size() - 1;
    const std::vector<double>& medians = pooled ? null.pooledMedians : null.recordMedians[i];
    std::vector<double> defined;
    for (const double m : medians)
      if (!std::isnan(m)) defined.push_back(m);
    RecordSummary& s = summaries[i];
    s.shuffleStatistic = pooled ? pooledStatistic : s.medianShareBelow;
    s.nullLow = quantile(medians, 0.025);
    s.nullHigh = quantile(medians, 0.975);
    s.pShuffle = defined.empty() ? kNaN : pShuffle(s.shuffleStatistic, defined);
    // The error uses the defined shuffles only: 19 of 99 at most the real value give p = 0.2 and
    // an error of about 0.040.
    s.pShuffleSe = std::isnan(s.pShuffle)
                       ? kNaN
                       : std::sqrt(s.pShuffle * (1 - s.pShuffle) / defined.size());
    s.shuffleTies = std::isnan(s.pShuffle) ? kNaN
                                           : static_cast<double>(shuffleTies(s.shuffleStatistic,
                                                                             defined));
  }
}

}  // namespace study
