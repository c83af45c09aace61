#pragma once
// The log-likelihood of the field model for a set of stems: the sum, over every
// analysed organ whose analysis is informative (core/informative.h), of the placement
// law's log density at the organ's angle (placement_law.h). The analysis of each organ
// is the plug-in's own (core::Analyser, the window of core::analysisWindow), so the
// ring sums are the plug-in's to the bit.
//
// The ring sums of every organ are kept: a change of the temperature or the lapse alone
// reuses them and recomputes no inhibition. When asked (keepDistanceFactors), so are
// the distance factors (up to kMostKeptFactors doubles in all): a change of beta alone
// then raises only the age factors and adds the sums again (core::Analyser::resum, the
// same doubles).
//
// Threading: one FieldLikelihood per thread; `jobs` spreads one evaluation's analyses
// over threads, and the result is the same double whatever the number (each organ's
// term is computed alone and the terms are added in organ order).

#include <cstddef>
#include <vector>

#include "study/inference/placement_law.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"

namespace study::inference {

// The parameters fitted: the analysis's three and the placement law's two.
struct FieldParameters {
  double alpha = 0;
  double beta = 0;
  double distance = 0;
  double temperature = 1;
  double lapse = 0;
};

// One analysed organ: its record and its window.
struct AnalysedOrgan {
  std::size_t record = 0;  // index into the records given
  int prim = 0;            // the analysed primordium
  int size = 0;            // the window's size: 1 + acting primordia
};

struct LikelihoodValue {
  double logLikelihood = 0;
  int used = 0;           // informative organs, each a term of the sum
  int uninformative = 0;  // analysed organs left out: nothing acts or the ring is flat
  // What a fit maximises: logLikelihood plus log(1 / 2 pi) for each uninformative organ,
  // the law's own density where every position is alike. Left out of the sum, such
  // organs would let a search raise log L by flattening rings until none is left.
  double objective = 0;
};

// The most ring points a fit keeps sums of, for every organ at once.
constexpr int kMostFitRingPoints = 100000;
// The most distance factors a likelihood keeps (256 MB); beyond, a change of beta
// recomputes them (the same doubles, more slowly).
constexpr long long kMostKeptFactors = 32LL << 20;

// Every analysed organ of `records`, in record order then primordium order.
std::vector<AnalysedOrgan> analysedOrgans(const std::vector<StudyRecord>& records,
                                          const StudyParameters& p);

class FieldLikelihood {
 public:
  // `records` must outlive the object. `p` gives MinPrims, MaxPrims and RingPoints; its
  // alpha, beta and Distance are replaced by each evaluation's. Throws StudyError for a
  // RingPoints below 1 or above kMostFitRingPoints.
  FieldLikelihood(const std::vector<StudyRecord>& records, const StudyParameters& p,
                  int jobs = 1);

  // The organs whose terms are taken: every analysed organ (the default), or those of
  // the records whose indices are listed (repeats count as many times).
  void useRecords(const std::vector<std::size_t>& records);

  // Threads for the rings' analyses.
  void setJobs(int jobs) { jobs_ = jobs < 1 ? 1 : jobs; }

  // Whether the analyses from now on keep their distance factors, so that a change of
  // beta alone costs no pow of distance. Off by default: storing them costs about 5 %
  // of an evaluation, which pays only where beta alone changes (a fit's grid). Nothing
  // is kept when they would exceed kMostKeptFactors (canKeepDistanceFactors).
  void keepDistanceFactors(bool on);
  bool canKeepDistanceFactors() const { return !factorOffset_.empty(); }

  LikelihoodValue evaluate(const FieldParameters& f);
  // Each organ's term (NaN for an uninformative one), in the order of organs().
  std::vector<double> organTerms(const FieldParameters& f);

  const std::vector<AnalysedOrgan>& organs() const { return organs_; }
  // Whether organ i (of organs()) was informative at the last evaluation's alpha, beta
  // and Distance.
  bool informative(std::size_t i) const { return informative_[i] != 0; }
  // Times organ i's term counts (0 for the records left out by useRecords).
  std::size_t weight(std::size_t i) const { return weight_[i]; }
  const std::vector<StudyRecord>& records() const { return records_; }
  int analyses() const { return analyses_; }  // times the rings were recomputed
  // Of those, the times the distance factors were recomputed too (the others raised
  // only the age factors).
  int distanceAnalyses() const { return distanceAnalyses_; }

 private:
  const std::vector<StudyRecord>& records_;
  StudyParameters p_;
  int jobs_;
  std::vector<AnalysedOrgan> organs_;
  std::vector<std::size_t> weight_;  // times each organ's term counts
  std::vector<double> sums_;         // organs x ring points
  std::vector<double> least_, actual_;
  std::vector<char> informative_;
  std::vector<double> factors_;             // each organ's distance factors, in a row
  std::vector<std::size_t> factorOffset_;   // organ i's start in factors_; empty: none kept
  bool keep_ = false;         // keepDistanceFactors
  bool haveFactors_ = false;  // factors_ hold the last analysis's
  bool haveRings_ = false;
  double alpha_ = 0, beta_ = 0, distance_ = 0;
  int analyses_ = 0, distanceAnalyses_ = 0;

  void prepareRings(const FieldParameters& f);
};

}  // namespace study::inference
