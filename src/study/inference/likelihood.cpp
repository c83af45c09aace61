/*
 * Lists the analysed organs of the records, computes their ring sums for given field parameters
 * and adds up the placement law's log densities. evaluate calls organTerms, which calls
 * prepareRings, and that returns at once if alpha, beta and Distance are those of the last
 * analysis. The per-organ vectors share the order of organs_, which is fixed at construction.
 * useRecords changes only weights, so the rings stay valid from one subset to the next.
 */
#include "study/inference/likelihood.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/analysis.h"
#include "core/informative.h"
#include "core/window.h"
#include "study/task_pool.h"

namespace study::inference {

std::vector<AnalysedOrgan> analysedOrgans(const std::vector<StudyRecord>& records,
                                          const StudyParameters& p) {
  std::vector<AnalysedOrgan> out;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const long long count = static_cast<long long>(records[r].prims.size());
    int last = 0;
    // The call sets `last`, the window's final index, and ends the loop by returning false. A
    // window from c = 4 to last = 9 has 6 primordia; one that ends before c is skipped without
    // ending the loop.
    for (int c = 0; core::analysisWindow(c, count, p.minPrims, p.maxPrims, last); ++c)
      if (last >= c) out.push_back({r, c, last - c + 1});
  }
  return out;
}

FieldLikelihood::FieldLikelihood(const std::vector<StudyRecord>& records,
                                 const StudyParameters& p, int jobs)
    : records_(records), p_(p), jobs_(jobs < 1 ? 1 : jobs) {
  const int points = p.analysis.ringPoints;
  if (points < 1 || points > kMostFitRingPoints)
    throw StudyError("RingPoints " + std::to_string(points) +
                     ": a likelihood needs between 1 and " + std::to_string(kMostFitRingPoints) +
                     " ring points");
  organs_ = analysedOrgans(records, p);
  weight_.assign(organs_.size(), 1);
  sums_.resize(organs_.size() * static_cast<std::size_t>(points));
  least_.resize(organs_.size());
  actual_.resize(organs_.size());
  informative_.resize(organs_.size());
  // Counted before any offset is stored: above the limit factorOffset_ stays empty, which
  // canKeepDistanceFactors reads as a no.
  long long kept = 0;
  for (const AnalysedOrgan& o : organs_) kept += core::keptFactorCount(o.size, points);
  if (kept <= kMostKeptFactors) {
    factorOffset_.reserve(organs_.size());
    std::size_t at = 0;
    for (const AnalysedOrgan& o : organs_) {
      factorOffset_.push_back(at);
      at += static_cast<std::size_t>(core::keptFactorCount(o.size, points));
    }
    // Gives the total length for factors_, and makes the list non-empty even without organs.
    factorOffset_.push_back(at);  // the end
  }
}

// Switching on only makes room. The next full analysis fills it, and only after that can a change
// of beta reuse the factors.
void FieldLikelihood::keepDistanceFactors(bool on) {
  keep_ = on && canKeepDistanceFactors();
  if (keep_) {
    factors_.resize(factorOffset_.back());
  } else {
    haveFactors_ = false;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<double>().swap(factors_);
  }
}

// Records 0, 2 and 2 of three give their organs the weights 1, 0 and 2. An index out of range
// throws before any weight has changed.
void FieldLikelihood::useRecords(const std::vector<std::size_t>& records) {
  std::vector<std::size_t> times(records_.size(), 0);
  for (std::size_t r : records) ++times.at(r);
  for (std::size_t i = 0; i < organs_.size(); ++i) weight_[i] = times[organs_[i].record];
}

void FieldLikelihood::prepareRings(const FieldParameters& f) {
  if (haveRings_ && f.alpha == alpha_ && f.beta == beta_ && f.distance == distance_) return;
  // The same alpha and Distance give the same distance factors, bit for bit.
  const bool resum = haveRings_ && haveFactors_ && f.alpha == alpha_ && f.distance == distance_;
  core::AnalysisParameters a = p_.analysis;
  a.alpha = f.alpha;
  a.beta = f.beta;
  a.distance = f.distance;
  const std::size_t points = static_cast<std::size_t>(a.ringPoints);
  const int jobs = jobs_;
  // An analyser per worker, as blocks run at the same time; each block writes only its own organs'
  // entries.
  std::vector<core::Analyser> analysers(static_cast<std::size_t>(jobs));
  // Blocks of organs, so that a thread's start costs little beside its analyses.
  const std::size_t block = 16;
  // Rounded up, so 33 organs make 3 blocks and the last holds one.
  const std::size_t blocks = (organs_.size() + block - 1) / block;
  runTasks(blocks, jobs, [&](std::size_t b, int worker) {
    for (std::size_t i = b * block; i < organs_.size() && i < (b + 1) * block; ++i) {
      const AnalysedOrgan& o = organs_[i];
      core::Analyser& analyser = analysers[static_cast<std::size_t>(worker)];
      const core::Primordium* window = records_[o.record].prims.data() + o.prim;
      // haveFactors_ is true only while keep_ is, so resum never receives the null pointer.
      double* factors = keep_ ? factors_.data() + factorOffset_[i] : nullptr;
      const core::AnalysisResult r =
          resum ? analyser.resum(window, o.size, a, factors, &sums_[i * points])
                : analyser.analyse(window, o.size, a, nullptr, &sums_[i * points], factors);
      least_[i] = r.least;
      actual_[i] = r.actual;
      // The window counts the analysed primordium itself; without it, size - 1 can act.
      informative_[i] = core::isInformative(r, o.size - 1) ? 1 : 0;
    }
  });
  alpha_ = f.alpha;
  beta_ = f.beta;
  distance_ = f.distance;
  haveRings_ = true;
  ++analyses_;
  if (!resum) ++distanceAnalyses_;
  haveFactors_ = keep_;
}

std::vector<double> FieldLikelihood::organTerms(const FieldParameters& f) {
  prepareRings(f);
  const int points = p_.analysis.ringPoints;
  const PlacementLaw law{f.temperature, f.lapse};
  std::vector<double> terms(organs_.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < organs_.size(); ++i)
    if (informative_[i])
      terms[i] = logPlacement(&sums_[i * static_cast<std::size_t>(points)], points, least_[i],
                              actual_[i], law);
  return terms;
}

LikelihoodValue FieldLikelihood::evaluate(const FieldParameters& f) {
  const std::vector<double> terms = organTerms(f);
  LikelihoodValue v;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    // The terms were computed for all organs, and the weights enter only here, so a left-out organ
    // counts neither as used nor as uninformative.
    if (weight_[i] == 0) continue;
    if (std::isnan(terms[i])) {
      v.uninformative += static_cast<int>(weight_[i]);
      continue;
    }
    v.logLikelihood += terms[i] * static_cast<double>(weight_[i]);
    v.used += static_cast<int>(weight_[i]);
  }
  // With log L = -50 and 3 uninformative organs, the objective is -50 - 3 x 1.838 = -55.51.
  v.objective = v.logLikelihood - v.uninformative * std::log(kCircle);
  return v;
}

}  // namespace study::inference
